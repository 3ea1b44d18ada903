// The areas a frame drew over its background: restored alone at the next
// frame into the same image, the whole background drawn in every other case.

#include "visual/overdrawnareas.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QtTest>

namespace {

// The view covers 120 x 80 pixels at the origin; images larger than it leave pixels outside the
// view that no background draw should reach.
const QRect kView(0, 0, 120, 80);

// White with vertical lines at x = 10, 30, ... 110, so a restore that misses or shifts part of the
// background changes some column; another line colour gives a background that differs from this
// one.
QPixmap backgroundPicture(const QColor &line = Qt::gray)
{
    QPixmap picture(kView.size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(line);
    for (int x = 10; x < kView.width(); x += 20)
        painter.drawLine(x, 0, x, kView.height());
    return picture;
}

// One frame: the background, then a red block at the area, which it adds.
void paintFrame(OverdrawnAreas &areas, QImage &image, const QPixmap &background, const QRect &area,
                const QRegion &region = QRegion(kView))
{
    QPainter painter(&image);
    // The background is drawn before the block is added, so this draw uses the areas recorded by
    // the previous frame and this frame's area is kept for the next one.
    areas.drawBackground(painter, region, kView, background);
    painter.fillRect(area, Qt::red);
    areas.add(area);
}

} // namespace

class TestOverdrawnAreas : public QObject
{
    Q_OBJECT

private slots:
    void restoresOnlyTheLastFramesAreas_data();
    void restoresOnlyTheLastFramesAreas();
    void drawsTheWholeBackgroundOtherwise_data();
    void drawsTheWholeBackgroundOtherwise();
    void topLayerStaysWhereNoMarkTouchesIt_data();
    void topLayerStaysWhereNoMarkTouchesIt();
};

// Each row paints into an image of its format filled black first, so any pixel the background draw
// fails to reach stays visibly wrong.
void TestOverdrawnAreas::restoresOnlyTheLastFramesAreas_data()
{
    // A window's image may have an alpha channel without being cleared.
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("opaque image") << QImage::Format_RGB32;
    QTest::newRow("image with an alpha channel") << QImage::Format_ARGB32_Premultiplied;
}

void TestOverdrawnAreas::restoresOnlyTheLastFramesAreas()
{
    QFETCH(QImage::Format, format);
    const QPixmap background = backgroundPicture();
    QImage image(kView.size(), format);
    image.fill(Qt::black);
    OverdrawnAreas areas;
    // Converted to RGB32 so that an image with an alpha channel compares equal to the opaque
    // expected image built from the background.
    const auto shown = [&] { return image.convertToFormat(QImage::Format_RGB32); };

    paintFrame(areas, image, background, QRect(5, 5, 20, 10));
    // The first frame has no earlier areas, so it cannot restore areas alone.
    QVERIFY(!areas.restoredAreasOnly());
    paintFrame(areas, image, background, QRect(60, 40, 30, 30));
    QVERIFY(areas.restoredAreasOnly());

    // The first block is gone, the second shows, the rest is the background.
    QImage expected = background.toImage().convertToFormat(QImage::Format_RGB32);
    QPainter(&expected).fillRect(QRect(60, 40, 30, 30), Qt::red);
    QCOMPARE(shown(), expected);

    // An area reaching beyond the view is restored where it lies inside.
    paintFrame(areas, image, background, QRect(-10, -10, 200, 15));
    // An empty area paints and adds nothing visible; this frame restores the previous strip only
    // where it lies in the view, x 0..119 and y 0..4, leaving pure background.
    paintFrame(areas, image, background, QRect(0, 0, 0, 0));
    QVERIFY(areas.restoredAreasOnly());
    QCOMPARE(shown(), background.toImage().convertToFormat(QImage::Format_RGB32));
}

void TestOverdrawnAreas::drawsTheWholeBackgroundOtherwise_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a paint into another image (a grab)") << "other image";
    QTest::newRow("a paint of part of the view, then a whole one") << "part";
    QTest::newRow("an image cleared where it is painted (a translucent window's)") << "cleared";
    QTest::newRow("another background") << "background";
    QTest::newRow("the view moved within the image") << "moved";
    QTest::newRow("forgotten (the view was hidden)") << "forget";
}

void TestOverdrawnAreas::drawsTheWholeBackgroundOtherwise()
{
    QFETCH(QString, change);
    QPixmap background = backgroundPicture();
    // Only the cleared case needs an alpha channel, since it fills the image with transparency
    // before the next draw.
    const QImage::Format format = change == "cleared" ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Ten pixels larger than the view, so the view moved by (4, 4) still lies wholly inside the
    // image.
    QImage image(kView.size() + QSize(10, 10), format);
    image.fill(Qt::black);
    OverdrawnAreas areas;
    // This frame records (5, 5, 20, 10), so each change below has areas the next draw could
    // otherwise restore alone.
    paintFrame(areas, image, background, QRect(5, 5, 20, 10));

    if (change == "other image") {
        QImage grab(kView.size(), QImage::Format_RGB32);
        paintFrame(areas, grab, background, QRect(50, 50, 10, 10));
        QVERIFY(!areas.restoredAreasOnly());
    }
    if (change == "part") {
        paintFrame(areas, image, background, QRect(50, 50, 10, 10), QRegion(0, 0, 40, 40));
        QVERIFY(areas.restoredAreasOnly() == false);
    }
    if (change == "background")
        background = backgroundPicture(Qt::blue);
    if (change == "forget")
        areas.forget();
    if (change == "cleared")
        image.fill(Qt::transparent);

    QImage before = image;
    if (change == "moved") {
        QPainter painter(&image);
        // The translated painter places the view at (4, 4) in the image, which the areas recorded
        // at (0, 0) no longer match.
        painter.translate(4, 4);
        areas.drawBackground(painter, QRegion(kView), kView, background);
    } else {
        QPainter painter(&image);
        areas.drawBackground(painter, QRegion(kView), kView, background);
    }
    // Whatever the change, the draw after it is expected to report that it did not restore areas
    // alone.
    QVERIFY(!areas.restoredAreasOnly());
    // The draw must actually change pixels, not only report that it drew.
    QVERIFY(image != before);
}

void TestOverdrawnAreas::topLayerStaysWhereNoMarkTouchesIt_data()
{
    // The last frame drew a mark at (5, 5) and a top block at (80, 50).
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QRect>("lastMark");
    QTest::addColumn<QRect>("comingMark");
    QTest::addColumn<bool>("stays");
    QTest::newRow("marks apart from it") << true << QRect(5, 5, 20, 10) << QRect(30, 5, 20, 10) << true;
    QTest::newRow("this frame's mark touches it") << true << QRect(5, 5, 20, 10) << QRect(70, 45, 15, 10) << false;
    QTest::newRow("the last frame's mark touched it") << true << QRect(75, 45, 10, 10) << QRect(30, 5, 20, 10)
                                                      << false;
    QTest::newRow("not offered: a frame that draws it anew") << false << QRect(5, 5, 20, 10) << QRect(30, 5, 20, 10)
                                                             << false;
}

void TestOverdrawnAreas::topLayerStaysWhereNoMarkTouchesIt()
{
    QFETCH(bool, offered);
    QFETCH(QRect, lastMark);
    QFETCH(QRect, comingMark);
    QFETCH(bool, stays);
    const QPixmap background = backgroundPicture();
    // The top block covers x 80..109 and y 50..69; each row's marks are chosen to lie apart from
    // it or to overlap it.
    const QRect top(80, 50, 30, 20);
    QImage image(kView.size(), QImage::Format_RGB32);
    OverdrawnAreas areas;
    // Returns what the background draw reports; only when it reports false is the top block
    // painted again and added on the top layer, so when it reports true the image must still hold
    // the block from an earlier frame.
    const auto frame = [&](const QRect &mark, const QVector<QRect> *coming) {
        QPainter painter(&image);
        const bool kept = areas.drawBackground(painter, QRegion(kView), kView, background, coming);
        painter.fillRect(mark, Qt::red);
        areas.add(mark);
        if (!kept) {
            painter.fillRect(top, Qt::blue);
            areas.add(top, OverdrawnAreas::Layer::Top);
        }
        return kept;
    };
    // The first frame has nothing recorded before it, so it draws the whole background and paints
    // the top block; the second records lastMark and the top block again, giving the third frame a
    // last frame's marks to check against.
    frame(QRect(1, 1, 2, 2), nullptr);
    frame(lastMark, nullptr);

    const QVector<QRect> coming{comingMark};
    // The overlap case traced: comingMark (70, 45, 15, 10) covers x 70..84, y 45..54 and the top
    // block covers x 80..109, y 50..69, so they share x 80..84, y 50..54 and the block cannot
    // stay.
    QCOMPARE(frame(comingMark, offered ? &coming : nullptr), stays);
    // Either way the frame shows the top block, its mark, and the background.
    QImage expected = background.toImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.fillRect(comingMark, Qt::red);
        painter.fillRect(top, Qt::blue);
    }
    QCOMPARE(image, expected);

    // A block left in place is still restored when a later frame draws anew.
    frame(QRect(1, 1, 2, 2), nullptr);
    expected = background.toImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        painter.fillRect(QRect(1, 1, 2, 2), Qt::red);
        painter.fillRect(top, Qt::blue);
    }
    QCOMPARE(image, expected);
}

QTEST_MAIN(TestOverdrawnAreas)
#include "tst_overdrawnareas.moc"
