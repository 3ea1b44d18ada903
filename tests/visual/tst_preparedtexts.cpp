// Texts laid out once and drawn again come out exactly as QPainter::drawText
// draws them: centred in a cell, at a block's corner, clipped where they do
// not fit, and in the painter's font when that changes, on an opaque image
// as a window's is.

#include "visual/preparedtexts.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

QImage paint(const std::function<void(QPainter &)> &draw)
{
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(Qt::black));
    draw(painter);
    return image;
}

} // namespace

class TestPreparedTexts : public QObject
{
    Q_OBJECT

private slots:
    void drawnAsDrawTextDraws_data();
    void drawnAsDrawTextDraws();
};

void TestPreparedTexts::drawnAsDrawTextDraws_data()
{
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");

    QTest::newRow("value in a cell") << true << QRect(13, 40, 45, 31) << QStringLiteral("7") << 9;
    QTest::newRow("widest value, odd cell") << true << QRect(101, 3, 57, 41) << QStringLiteral("255") << 9;
    QTest::newRow("value wider than its cell, clipped") << true << QRect(20, 20, 9, 30) << QStringLiteral("255") << 9;
    QTest::newRow("value taller than its cell, clipped") << true << QRect(20, 20, 40, 5) << QStringLiteral("128") << 9;
    QTest::newRow("block row") << false << QRect(QPoint(35, 24), QPoint(159, 89)) << QStringLiteral("Legend:") << 8;
    QTest::newRow("block row running off the edge, clipped") << false << QRect(QPoint(120, 24), QPoint(159, 89))
                                                             << QStringLiteral("Touch Thres. HOR") << 8;
    QTest::newRow("large font") << false << QRect(QPoint(10, 30), QPoint(159, 89)) << QStringLiteral("No Touch") << 14;
}

void TestPreparedTexts::drawnAsDrawTextDraws()
{
    QFETCH(bool, centred);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(int, pointSize);

    const int flags = centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignTop);
    const auto withFont = [](QPainter &painter, int size) {
        QFont font = painter.font();
        font.setPointSize(size);
        painter.setFont(font);
    };
    const QImage expected = paint([&](QPainter &painter) {
        withFont(painter, pointSize);
        painter.drawText(rect, flags, text);
    });
    QVERIFY(expected != paint([](QPainter &) {}));

    // Drawn twice over one set of prepared texts, the second time from what
    // the first laid out, with another font in between: each draw is
    // drawText's.
    PreparedTexts texts;
    const auto prepared = [&](QPainter &painter) {
        if (centred)
            texts.drawCentred(painter, rect, text);
        else
            texts.drawTopLeft(painter, rect, text);
    };
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(paint([&](QPainter &painter) {
                     withFont(painter, pointSize);
                     prepared(painter);
                 }),
                 expected);
        const QImage otherFont = paint([&](QPainter &painter) {
            withFont(painter, pointSize + 3);
            painter.drawText(rect, flags, text);
        });
        QCOMPARE(paint([&](QPainter &painter) {
                     withFont(painter, pointSize + 3);
                     prepared(painter);
                 }),
                 otherFont);
    }
    // What fits its rectangle is stamped from an image drawn once.
    const bool clipped = QByteArray(QTest::currentDataTag()).contains("clipped");
    QCOMPARE(texts.stamps() > 0, !clipped);
}

QTEST_MAIN(TestPreparedTexts)
#include "tst_preparedtexts.moc"
