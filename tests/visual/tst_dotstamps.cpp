// Finger dots stamped from kept images land on the pixels the round-capped
// point lands on, for each diameter and colour, drawn anew or stamped again.

#include "visual/dotstamps.h"

#include "tests/support/pixels.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

QImage paint(const std::function<void(QPainter &)> &draw)
{
    return paintedOnWhite(QSize(60, 60), draw);
}

} // namespace

class TestDotStamps : public QObject
{
    Q_OBJECT

private slots:
    void stampedAsDrawn_data();
    void stampedAsDrawn();
};

void TestDotStamps::stampedAsDrawn_data()
{
    QTest::addColumn<int>("diameter");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QPoint>("centre");
    QTest::newRow("hairline") << 0 << QColor(0, 0, 255) << QPoint(30, 30);
    QTest::newRow("odd, blue") << 7 << QColor(0, 0, 255) << QPoint(20, 33);
    QTest::newRow("even, red") << 12 << QColor(255, 0, 0) << QPoint(31, 18);
    QTest::newRow("large, at the edge") << 25 << QColor(0, 0, 255) << QPoint(3, 58);
}

void TestDotStamps::stampedAsDrawn()
{
    QFETCH(int, diameter);
    QFETCH(QColor, colour);
    QFETCH(QPoint, centre);

    const QImage drawn = paint([&](QPainter &painter) {
        painter.setPen(QPen(QBrush(colour), diameter, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(centre);
    });
    QVERIFY(drawn != paint([](QPainter &) {}));
    DotStamps dots;
    for (int round = 0; round < 2; ++round) {
        const QImage stamped = paint([&](QPainter &painter) { dots.draw(painter, centre, diameter, colour); });
        // Only the smoothed rim's blending may round differently.
        QVERIFY2(largestDifference(stamped, drawn) <= 2, qPrintable(QString::number(largestDifference(stamped, drawn))));
        QCOMPARE(dots.size(), 1);
    }
}

QTEST_MAIN(TestDotStamps)
#include "tst_dotstamps.moc"
