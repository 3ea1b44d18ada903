// Bars stamped from kept images look as the bars drawn directly: at
// fractional positions and lengths, with and without the outline, in both
// colours, whether drawn directly the first time, stamped anew or stamped
// again.

#include "visual/signalbar.h"
#include "visual/signalbarstamps.h"

#include "tests/support/pixels.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

QImage paint(const std::function<void(QPainter &)> &draw)
{
    return paintedOnWhite(QSize(120, 140), draw);
}

} // namespace

class TestSignalBarStamps : public QObject
{
    Q_OBJECT

private slots:
    void stampedAsDrawn_data();
    void stampedAsDrawn();
    void transformedPainterDrawsTheBarItself();
    void aFullStoreDropsTheLeastRecentlyUsed();
};

void TestSignalBarStamps::stampedAsDrawn_data()
{
    QTest::addColumn<QRectF>("bar");
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("outlined");

    QTest::newRow("whole pixels") << QRectF(10, 20, 30, 50) << false << true;
    QTest::newRow("fractional column, short") << QRectF(44.444, 100.25, 44.444, 3.7) << false << true;
    QTest::newRow("fractional row, above") << QRectF(80.5, 13.333, 25.1, 13.333) << true << true;
    QTest::newRow("thin, no outline") << QRectF(3.2, 7.9, 1.6, 90.3) << true << false;
    QTest::newRow("under a pixel long") << QRectF(60.75, 120.5, 20.25, 0.4) << false << true;
}

void TestSignalBarStamps::stampedAsDrawn()
{
    QFETCH(QRectF, bar);
    QFETCH(bool, above);
    QFETCH(bool, outlined);

    const QImage drawn = paint([&](QPainter &painter) { SignalBar::draw(painter, bar, above, outlined); });
    QVERIFY(drawn != paint([](QPainter &) {}));

    // Drawn directly the first time, stamped from then on.
    SignalBarStamps stamps;
    for (int round = 0; round < 3; ++round) {
        const QImage stamped = paint([&](QPainter &painter) { stamps.draw(painter, bar, above, outlined); });
        // Only the edges' blending may round differently.
        QVERIFY2(largestDifference(stamped, drawn) <= 2, qPrintable(QString::number(largestDifference(stamped, drawn))));
        QCOMPARE(stamps.size(), round == 0 ? 0 : 1);
    }
    // A painter moved by whole pixels, as a widget's in its window is,
    // stamps the same image.
    const auto moved = [&](const std::function<void(QPainter &)> &draw) {
        return paint([&](QPainter &painter) {
            painter.translate(-7, 5);
            draw(painter);
        });
    };
    SignalBarStamps movedStamps;
    for (int round = 0; round < 2; ++round) {
        QVERIFY(largestDifference(moved([&](QPainter &painter) { movedStamps.draw(painter, bar, above, outlined); }),
                                  moved([&](QPainter &painter) { SignalBar::draw(painter, bar, above, outlined); }))
                <= 2);
    }
    QCOMPARE(movedStamps.size(), 1);

    // The same bar in the other colour is a stamp of its own.
    const QImage other = paint([&](QPainter &painter) { SignalBar::draw(painter, bar, !above, outlined); });
    for (int round = 0; round < 2; ++round) {
        QVERIFY(largestDifference(paint([&](QPainter &painter) { stamps.draw(painter, bar, !above, outlined); }),
                                  other)
                <= 2);
    }
    QCOMPARE(stamps.size(), 2);
}

void TestSignalBarStamps::transformedPainterDrawsTheBarItself()
{
    const QRectF bar(10.5, 10.5, 20, 30);
    const auto scaled = [&](const std::function<void(QPainter &)> &draw) {
        return paint([&](QPainter &painter) {
            painter.scale(2, 2);
            draw(painter);
        });
    };
    SignalBarStamps stamps;
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(scaled([&](QPainter &painter) { stamps.draw(painter, bar, true); }),
                 scaled([&](QPainter &painter) { SignalBar::draw(painter, bar, true); }));
    }
    QCOMPARE(stamps.size(), 0);
}

void TestSignalBarStamps::aFullStoreDropsTheLeastRecentlyUsed()
{
    // Bars of about 2 MB each, against a store of 16 MB: a long session
    // meets more bar lengths than the store holds. Dropping every stamp when
    // it is full would draw and stamp them all over again; only the ones
    // not used for longest go.
    SignalBarStamps stamps;
    const QRectF held(0, 0, 40, 60);
    const auto drawTwice = [&](const QRectF &bar) {
        for (int round = 0; round < 2; ++round)
            paint([&](QPainter &painter) { stamps.draw(painter, bar, false); });
    };
    drawTwice(held);
    QVERIFY(stamps.holds(held, false));
    int most = 0;
    for (int i = 0; i < 12; ++i) {
        drawTwice(QRectF(0, 0, 500, 1000 + i));
        // The bar on screen all along is used between the others.
        paint([&](QPainter &painter) { stamps.draw(painter, held, false); });
        QVERIFY2(stamps.holds(held, false), qPrintable(QString::number(i)));
        most = std::max(most, stamps.size());
    }
    QVERIFY2(most >= 7 && stamps.size() >= most - 1, qPrintable(QStringLiteral("%1 %2").arg(most).arg(stamps.size())));
    QVERIFY(stamps.holds(QRectF(0, 0, 500, 1011), false));
    QVERIFY(!stamps.holds(QRectF(0, 0, 500, 1000), false));
}

QTEST_MAIN(TestSignalBarStamps)
#include "tst_signalbarstamps.moc"
