// Coordinate rows drawn from the layout of their shape come out exactly as
// QPainter::drawText draws them, whatever their digits, in the painter's
// font when that changes.

#include "visual/coordinatetexts.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

QImage paint(int pointSize, const std::function<void(QPainter &)> &draw, int dpi = 96)
{
    QImage image(220, 40, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(Qt::black));
    QFont font = painter.font();
    font.setPointSize(pointSize);
    painter.setFont(font);
    draw(painter);
    return image;
}

} // namespace

class TestCoordinateTexts : public QObject
{
    Q_OBJECT

private slots:
    void drawnAsDrawTextDraws();
    void transformedPainterGetsDrawText();
};

void TestCoordinateTexts::drawnAsDrawTextDraws()
{
    // Rows of one shape one after the other, then other shapes, at a
    // fractional baseline, in two sizes and on a device of another
    // resolution, over the same texts.
    const QStringList rows = {
        QStringLiteral("X: 1234, Y: 567"), QStringLiteral("X: 9876, Y: 101"), QStringLiteral("X: 4095, Y: 4095"),
        QStringLiteral("X1: 7, Y1: 38"),   QStringLiteral("X2: N/A, Y2: N/A"), QStringLiteral("X: N/A, Y: N/A"),
    };
    const QPointF baseline(7.25, 27.5);
    CoordinateTexts texts;
    for (const QPair<int, int> &sizeAndDpi : {qMakePair(9, 96), qMakePair(7, 96), qMakePair(9, 144)}) {
        const int pointSize = sizeAndDpi.first;
        const int dpi = sizeAndDpi.second;
        for (const QString &row : rows) {
            const QImage expected =
                paint(pointSize, [&](QPainter &painter) { painter.drawText(baseline, row); }, dpi);
            QVERIFY(expected != paint(pointSize, [](QPainter &) {}, dpi));
            QCOMPARE(paint(pointSize, [&](QPainter &painter) { texts.draw(painter, baseline, row); }, dpi), expected);
            // From the top of the row, a font's ascent above the baseline.
            QCOMPARE(paint(pointSize, [&](QPainter &painter) { texts.drawBelow(painter, 7.25, 5.5, row); }, dpi),
                     paint(pointSize, [&](QPainter &painter) {
                         painter.drawText(QPointF(7.25, 5.5 + QFontMetricsF(painter.font()).ascent()), row);
                     }, dpi));
        }
        // One layout per shape: the first two rows share theirs. A painter
        // moved by whole pixels, as a widget's in its window is, draws from
        // the same layouts.
        QCOMPARE(texts.shapes(), rows.size() - 1);
        const auto moved = [&](const std::function<void(QPainter &)> &draw) {
            return paint(pointSize, [&](QPainter &painter) {
                painter.translate(-3, 4);
                draw(painter);
            }, dpi);
        };
        const QString newShape = QStringLiteral("X: 12, Y: 3");
        QCOMPARE(moved([&](QPainter &painter) { texts.draw(painter, baseline, newShape); }),
                 moved([&](QPainter &painter) { painter.drawText(baseline, newShape); }));
        QCOMPARE(texts.shapes(), rows.size());
    }
}

void TestCoordinateTexts::transformedPainterGetsDrawText()
{
    const QString row = QStringLiteral("X: 1234, Y: 567");
    const auto scaled = [&](const std::function<void(QPainter &)> &draw) {
        return paint(9, [&](QPainter &painter) {
            painter.scale(1.5, 1.5);
            draw(painter);
        });
    };
    CoordinateTexts texts;
    QCOMPARE(scaled([&](QPainter &painter) { texts.draw(painter, QPointF(3, 15), row); }),
             scaled([&](QPainter &painter) { painter.drawText(QPointF(3, 15), row); }));
    QCOMPARE(texts.shapes(), 0);
}

QTEST_MAIN(TestCoordinateTexts)
#include "tst_coordinatetexts.moc"
