// The current gesture window: which picture each gesture shows in each
// device mode (compared with the compiled-in picture itself), the number
// for taps and pinch/zoom, the progress bar for wheels, the messages, the
// one-second timeout, and the custom gesture file with good, bad and hostile
// lines.

#include "viewmodels/customgesturefile.h"
#include "viewmodels/gesturetable.h"
#include "visual/gesturewindow.h"
#include "visual/gesturewindowwidget.h"
#include "tests/support/paintcounter.h"
#include "tests/support/widgetimage.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

// The widget's minimum side, which panelForm checks as 215 x 215. Every view here is resized to
// it, blank() defaults to it, and each compiled-in picture must be at least this large.
const int kSide = 215;

// Builds a two-byte gesture report with the gesture ID in the first byte and its value (wheel
// position or pinch/zoom amount) in the second. The value defaults to 0 for plain gestures. char()
// keeps only the low eight bits, so packet(0xC1, 0xFD) gives the bytes C1 FD.
QByteArray packet(int id, int value = 0)
{
    QByteArray p(2, '\0');
    p[0] = char(id);
    p[1] = char(value);
    return p;
}

// What the window must show: the pictures scaled to the whole view and the
// number in the lower left corner.
QImage expected(const QWidget &view, const QStringList &pictures, const QString &number)
{
    QImage image = canvasLike(view);
    QPainter painter(&image);
    // Each picture is scaled onto the whole view, so the reference must scale with smoothing too.
    // Otherwise its pixels would differ from the widget's and the pixel-exact QCOMPARE against
    // render(view) would fail.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Pictures are painted in list order, each over the full rectangle, so a later one lies on
    // top. The custom palm check relies on this: the custom picture comes first and the palm
    // picture is drawn over it.
    for (const QString &path : pictures)
        painter.drawPixmap(image.rect(), QPixmap(path));
    // An empty number draws no text at all. Otherwise the text goes bottom-aligned in a 30 x 15
    // box at the lower left, in the view's own font. With kSide 215 that box covers rows 200 to
    // 214.
    if (!number.isEmpty()) {
        painter.setFont(view.font());
        painter.drawText(QRect(0, image.height() - 15, 30, 15), Qt::AlignLeft | Qt::AlignBottom, number);
    }
    return image;
}

// The image of a view that has nothing to show: plain white ARGB32, by default the size of a kSide
// square.
QImage blank(const QSize &size = QSize(kSide, kSide))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Collects debug lines, to count how often something is said.
QStringList *g_debugLines = nullptr;
// Message handler that records every message, of any type, while g_debugLines points at a list,
// and drops them otherwise. The tests install it just around the code they watch and then put the
// previous handler back.
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_debugLines)
        g_debugLines->append(message);
}

void writeFile(const QString &path, const QByteArray &data)
{
    // The QFile closes when it goes out of scope, so the text is on disk before any widget built
    // afterwards reads the folder.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

// Each test builds its own window, widget or parsed file. The only shared state is g_debugLines,
// which every user resets to null after restoring the previous handler.
class TestGestureWindow : public QObject
{
    Q_OBJECT

private slots:
    void pictureForGesture_data();
    void pictureForGesture();
    void everyTableEntry_data();
    void everyTableEntry();
    void messageAndProgressBar_data();
    void messageAndProgressBar();
    void progressBarPaintsWithTheWindow();
    void pictureGoesOneSecondAfterLastPacket();
    void emptyPacketOnlyRepaints();
    void customGestureShownAndAnnounced();
    void missingPictureSaidOnce();
    void pictureKeptWhenTheSharedCacheLetsItGo();
    void customFileLines_data();
    void customFileLines();
    void customFolderLocation();
    void everyPictureLoadsAndDiffers();
    void panelForm();
};

void TestGestureWindow::pictureForGesture_data()
{
    // mode picks the gesture table, id and value make up the packet, picture is the expected
    // resource (empty for none), and number is the text expected in the lower left.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("number");

    // The same ID means different gestures by table: mode 0 uses table A, where 0x10 is a tap, and
    // mode 1 uses table B, where it is a right swipe.
    QTest::newRow("0x10 mode 0: tap") << 0 << 0x10 << 0 << ":Images/TapSingle.png" << "";
    QTest::newRow("0x10 mode 1: right swipe") << 1 << 0x10 << 0 << ":Images/RightSwipe.png" << "";
    // 0x62 exists only in table A. Mode 7 therefore shows it, while mode 4, which reads table B,
    // shows nothing.
    QTest::newRow("0x62 mode 7: left swipe hold") << 7 << 0x62 << 0 << ":Images/LeftSwipeHold.png" << "";
    QTest::newRow("0x62 mode 4: not listed") << 4 << 0x62 << 0 << "" << "";
    QTest::newRow("0x45 mode 5") << 5 << 0x45 << 0 << ":Images/DownDoubleEdgeSwipe.png" << "";
    QTest::newRow("0x37 mode 6") << 6 << 0x37 << 0 << ":Images/UpDoubleEdgeSwipeHold.png" << "";
    QTest::newRow("0x37 mode 0: unknown") << 0 << 0x37 << 0 << "" << "";
    // The wheel value does not change the picture; it only moves the progress bar.
    QTest::newRow("0xF0 mode 1: wheel") << 1 << 0xF0 << 0x40 << ":Images/WheelClockwise.png" << "";
    QTest::newRow("0xF5 mode 1") << 1 << 0xF5 << 0x10 << ":Images/WheelCounterClockwiseDouble.png" << "";
    // The value byte is read as signed for pinch and zoom: 0xFD shows as -3, while 0x05 for pinch
    // shows as 5.
    QTest::newRow("0xC1 mode 5: zoom -3") << 5 << 0xC1 << 0xFD << ":Images/zoom.png" << "-3";
    QTest::newRow("0xC0 mode 1: pinch 5") << 1 << 0xC0 << 0x05 << ":Images/pinch.png" << "5";
    // These tap IDs are in neither table, yet they show the single-tap or two-finger-tap picture
    // with a count. In these rows the count equals the ID's low four bits: 0x91 gives 1, 0x92 and
    // 0xA2 give 2.
    QTest::newRow("0x91 mode 1: tap 1") << 1 << 0x91 << 0 << ":Images/TapSingle.png" << "1";
    QTest::newRow("0x92 mode 4: tap 2") << 4 << 0x92 << 0 << ":Images/TapSingle.png" << "2";
    QTest::newRow("0xA2 mode 1: two-finger tap 2") << 1 << 0xA2 << 0 << ":Images/TwoFingerTapSingle.png" << "2";
    // A table row with no picture leaves the view blank.
    QTest::newRow("0xA8 mode 1: released") << 1 << 0xA8 << 0 << "" << "";
    QTest::newRow("0xB0 mode 1: palm") << 1 << 0xB0 << 0 << ":Images/PalmGesture.png" << "";
    QTest::newRow("0xB3 mode 1: nothing") << 1 << 0xB3 << 0 << "" << "";
    QTest::newRow("0xD4 mode 6") << 6 << 0xD4 << 0 << ":Images/TwoFingerTapHold.png" << "";
    // An ID unknown to the table has no custom entry here either, because the custom folder is
    // empty.
    QTest::newRow("0x05 mode 1: unique") << 1 << 0x05 << 0 << "" << "";
    // Modes without a table draw nothing for any ID.
    QTest::newRow("0x10 mode 2: no table") << 2 << 0x10 << 0 << "" << "";
    QTest::newRow("0x10 mode 8: no table") << 8 << 0x10 << 0 << "" << "";
}

void TestGestureWindow::pictureForGesture()
{
    QFETCH(int, mode);
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(QString, picture);
    QFETCH(QString, number);

    // An empty temporary folder stands in as the custom gesture folder, so no customGesture.txt
    // can add pictures. The folder is removed when the test ends.
    QTemporaryDir noCustom;
    GestureWindowWidget view(noCustom.path(), nullptr);
    view.resize(kSide, kSide);
    view.setDeviceMode(mode);
    view.setGestureData(packet(id, value));

    const QImage image = render(view);
    const QStringList pictures = picture.isEmpty() ? QStringList() : QStringList{picture};
    QCOMPARE(image, expected(view, pictures, number));
    // A resource path that fails to load gives a null pixmap, which draws nothing; the reference
    // would then match the image even without the picture. Comparing against a reference that
    // leaves the picture out rules this case out.
    if (!picture.isEmpty())
        QVERIFY(image != expected(view, {}, number)); // the picture really shows
    else if (number.isEmpty())
        QCOMPARE(image, blank());
}

// Every entry of both tables: its name and picture (none where the row has
// no picture), as the window shows it.
void TestGestureWindow::everyTableEntry_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("table");  // "id name picture"
    // Mode 0 selects table A and mode 1 selects table B; each list must match the table entry by
    // entry and in order.
    QTest::newRow("table A") << 0 << QStringList{
        "0x00 NO_GESTURE",
        "0x10 TAP :Images/TapSingle.png",
        "0x11 HOLD_TAP :Images/TapHold.png",
        "0x20 DOUBLE_TAP :Images/TapDouble.png",
        "0x31 DOWN_SWIPE :Images/DownSwipe.png",
        "0x32 DOWN_SWIPE_HOLD :Images/DownSwipeHold.png",
        "0x41 RIGHT_SWIPE :Images/RightSwipe.png",
        "0x42 RIGHT_SWIPE_HOLD :Images/RightSwipeHold.png",
        "0x51 UP_SWIPE :Images/UpSwipe.png",
        "0x52 UP_SWIPE_HOLD :Images/UpSwipeHold.png",
        "0x61 LEFT_SWIPE :Images/LeftSwipe.png",
        "0x62 LEFT_SWIPE_HOLD :Images/LeftSwipeHold.png"};
    QTest::newRow("table B") << 1 << QStringList{
        "0x00 NO_GESTURE",
        "0x10 RIGHT_SWIPE :Images/RightSwipe.png",
        "0x11 RIGHT_EDGE_SWIPE :Images/RightEdgeSwipe.png",
        "0x12 RIGHT_SWIPE_HOLD :Images/RightSwipeHold.png",
        "0x13 RIGHT_EDGE_SWIPE_HOLD :Images/RightEdgeSwipeHold.png",
        "0x14 RIGHT_DOUBLE_SWIPE :Images/RightDoubleSwipe.png",
        "0x15 RIGHT_DOUBLE_EDGE_SWIPE :Images/RightDoubleEdgeSwipe.png",
        "0x16 RIGHT_DOUBLE_SWIPE_HOLD :Images/RightDoubleSwipeHold.png",
        "0x17 RIGHT_DOUBLE_EDGE_SWIPE_HOLD :Images/RightDoubleEdgeSwipeHold.png",
        "0x20 LEFT_SWIPE :Images/LeftSwipe.png",
        "0x21 LEFT_EDGE_SWIPE :Images/LeftEdgeSwipe.png",
        "0x22 LEFT_SWIPE_HOLD :Images/LeftSwipeHold.png",
        "0x23 LEFT_EDGE_SWIPE_HOLD :Images/LeftEdgeSwipeHold.png",
        "0x24 LEFT_DOUBLE_SWIPE :Images/LeftDoubleSwipe.png",
        "0x25 LEFT_DOUBLE_EDGE_SWIPE :Images/LeftDoubleEdgeSwipe.png",
        "0x26 LEFT_DOUBLE_SWIPE_HOLD :Images/LeftDoubleSwipeHold.png",
        "0x27 LEFT_DOUBLE_EDGE_SWIPE_HOLD :Images/LeftDoubleEdgeSwipeHold.png",
        "0x30 UP_SWIPE :Images/UpSwipe.png",
        "0x31 UP_EDGE_SWIPE :Images/UpEdgeSwipe.png",
        "0x32 UP_SWIPE_HOLD :Images/UpSwipeHold.png",
        "0x33 UP_EDGE_SWIPE_HOLD :Images/UpEdgeSwipeHold.png",
        "0x34 UP_DOUBLE_SWIPE :Images/UpDoubleSwipe.png",
        "0x35 UP_DOUBLE_EDGE_SWIPE :Images/UpDoubleEdgeSwipe.png",
        "0x36 UP_DOUBLE_SWIPE_HOLD :Images/UpDoubleSwipeHold.png",
        "0x37 UP_DOUBLE_EDGE_SWIPE_HOLD :Images/UpDoubleEdgeSwipeHold.png",
        "0x40 DOWN_SWIPE :Images/DownSwipe.png",
        "0x41 DOWN_EDGE_SWIPE :Images/DownEdgeSwipe.png",
        "0x42 DOWN_SWIPE_HOLD :Images/DownSwipeHold.png",
        "0x43 DOWN_EDGE_SWIPE_HOLD :Images/DownEdgeSwipeHold.png",
        "0x44 DOWN_DOUBLE_SWIPE :Images/DownDoubleSwipe.png",
        "0x45 DOWN_DOUBLE_EDGE_SWIPE :Images/DownDoubleEdgeSwipe.png",
        "0x46 DOWN_DOUBLE_SWIPE_HOLD :Images/DownDoubleSwipeHold.png",
        "0x47 DOWN_DOUBLE_EDGE_SWIPE_HOLD :Images/DownDoubleEdgeSwipeHold.png",
        "0xa8 GESTURE_RELEASED",
        "0xc0 PINCH :Images/pinch.png",
        "0xc1 ZOOM :Images/zoom.png",
        "0xd0 HOLD_TAP :Images/TapHold.png",
        "0xd4 TWO_FINGER_HOLD_TAP :Images/TwoFingerTapHold.png",
        "0xf0 CLOCKWISE_WHEEL :Images/WheelClockwise.png",
        "0xf1 COUNTER_CLOCKWISE_WHEEL :Images/WheelCounterClockwise.png",
        "0xf4 CLOCKWISE_WHEEL_DOUBLE :Images/WheelClockwiseDouble.png",
        "0xf5 COUNTER_CLOCKWISE_WHEEL_DOUBLE :Images/WheelCounterClockwiseDouble.png"};
}

void TestGestureWindow::everyTableEntry()
{
    QFETCH(int, mode);
    QFETCH(QStringList, table);
    // The table is taken from the device mode exactly as the widget takes it, so these rows also
    // check the mode-to-table mapping.
    const GestureTable::Table which = GestureTable::tableForDeviceMode(mode);
    QStringList entries;
    for (const GestureTable::Entry &entry : GestureTable::entries(which)) {
        // The ID is printed as two hex digits, zero-padded and lowercase, so 0x0 becomes 0x00 and
        // 168 becomes 0xa8. The name is read as Latin-1.
        QString line = QStringLiteral("0x%1 %2").arg(entry.id, 2, 16, QLatin1Char('0')).arg(QLatin1String(entry.name));
        // A null picture pointer marks a row without a picture; such a line gets no trailing
        // space.
        if (entry.picture)
            line += QLatin1Char(' ') + QLatin1String(entry.picture);
        entries << line;
        // What a packet of the entry draws.
        const GestureTable::Result shown = GestureTable::lookup(mode, entry.id, 0, nullptr);
        // A lookup with value 0 and no custom file must give exactly that entry's picture, or an
        // empty list where the entry has none.
        QCOMPARE(shown.pictures, entry.picture ? QStringList{QLatin1String(entry.picture)} : QStringList());
    }
    // The lists are compared only after the loop, so a missing, extra or reordered entry also
    // fails.
    QCOMPARE(entries, table);
}

void TestGestureWindow::messageAndProgressBar_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("progress");
    // The wheel value goes into the progress bar unchanged: 0x40 gives 64 and 0xC8 gives 200. In
    // the message the ID or value is printed in lowercase hex without padding, hence "0x1" and
    // "0x0".
    QTest::newRow("clockwise wheel") << packet(0xF0, 0x40) << "Found wheel: 0x40" << 64;
    QTest::newRow("double wheel") << packet(0xF5, 0xC8) << "Found wheel: 0xc8" << 200;
    QTest::newRow("zoom") << packet(0xC1, 0xFD) << "Found pinch-zoom: 0xfd" << 0;
    // 0xC7 is in neither table but is still announced as pinch-zoom. 0xF2, which lies between the
    // wheel IDs, is announced as a plain gesture and leaves the bar at 0.
    QTest::newRow("0xC7 counts as pinch-zoom") << packet(0xC7, 0x01) << "Found pinch-zoom: 0x1" << 0;
    QTest::newRow("0xF2 is no wheel") << packet(0xF2, 0x40) << "Found gesture: 0xf2" << 0;
    QTest::newRow("tap") << packet(0x91) << "Found gesture: 0x91" << 0;
    QTest::newRow("no gesture") << packet(0x00) << "Found gesture: 0x0" << 0;
    // A packet without a value byte is still announced, and the bar still goes to 0.
    QTest::newRow("one byte") << QByteArray(1, char(0x10)) << "Found gesture: 0x10" << 0;
}

void TestGestureWindow::messageAndProgressBar()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    QFETCH(int, progress);

    GestureWindow window;
    window.gestureWidget()->setDeviceMode(2); // messages and progress do not depend on a table
    // Starting the bar at 99 makes a reset to 0 by a packet that is not a wheel visible.
    window.progressBar()->setValue(99);
    QSignalSpy messages(&window, &GestureWindow::transactionMessageSignal);
    window.gestureDataSlot(data);
    // Exactly one message per packet, whatever its kind.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().first().toString(), message);
    QCOMPARE(window.progressBar()->value(), progress);
    // Every packet, even one reporting no gesture, starts the gesture timeout.
    QVERIFY(window.gestureWidget()->gestureTimer()->isActive());
}

void TestGestureWindow::progressBarPaintsWithTheWindow()
{
    // A wheel report shows its position with the window's next paint, not
    // by painting the window at once, report by report.
    GestureWindow window;
    window.gestureWidget()->setDeviceMode(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The paint count is cleared after the initial exposure, so only paints caused by the reports
    // below are counted.
    PaintCounter counter;
    window.progressBar()->installEventFilter(&counter);
    QTest::qWait(20); // the first paints
    counter.paints = 0;

    window.gestureDataSlot(packet(0xF0, 0x40));
    QCOMPARE(window.progressBar()->value(), 64);
    // Zero paints right after the slot returns shows the value change did not paint synchronously.
    // QTRY_COMPARE then runs the event loop until exactly one paint has arrived.
    QCOMPARE(counter.paints, 0);
    QTRY_COMPARE(counter.paints, 1);

    // A report that is not a wheel resets the bar to 0, which is again a change costing one
    // deferred paint.
    window.gestureDataSlot(packet(0x91));
    QCOMPARE(window.progressBar()->value(), 0);
    QCOMPARE(counter.paints, 1);
    QTRY_COMPARE(counter.paints, 2);
    // The same value again asks for no paint.
    window.gestureDataSlot(packet(0x91));
    // The 50 ms pause gives any unwanted paint time to happen before the count is checked.
    QTest::qWait(50);
    QCOMPARE(counter.paints, 2);
}

void TestGestureWindow::pictureGoesOneSecondAfterLastPacket()
{
    GestureWindow window;
    GestureWindowWidget *view = window.gestureWidget();
    view->resize(kSide, kSide);
    view->setDeviceMode(1);
    // The timeout lasts one second and is measured from the latest packet.
    QCOMPARE(view->gestureTimer()->interval(), 1000);

    QElapsedTimer clock;
    clock.start();
    window.gestureDataSlot(packet(0xF0, 0x80));
    QTest::qWait(600);
    window.gestureDataSlot(packet(0xF1, 0x90));
    // The moment of the second packet becomes the new start of the timeout.
    const qint64 second = clock.elapsed();
    QCOMPARE(window.progressBar()->value(), 0x90);
    // 1.1 s after the first packet: still shown, the second restarted the timer.
    QTest::qWait(int(qMax<qint64>(0, 1100 - clock.elapsed())));
    // At 1.1 s the first packet's second has run out but the second packet's has not; only about
    // 0.5 s of it has passed.
    QVERIFY(!view->gestureData().isEmpty());
    QVERIFY(render(*view) != blank(view->size()));
    // Waits up to 1.5 s for the timeout to clear the gesture data.
    QTRY_VERIFY_WITH_TIMEOUT(view->gestureData().isEmpty(), 1500);
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(clock.elapsed() - second >= 940, qPrintable(QString::number(clock.elapsed() - second)));
    // The timeout also sets the bar back to 0 and leaves the timer stopped, so the view is blank
    // afterwards.
    QCOMPARE(window.progressBar()->value(), 0);
    QVERIFY(!view->gestureTimer()->isActive());
    QCOMPARE(render(*view), blank(view->size()));
}

void TestGestureWindow::emptyPacketOnlyRepaints()
{
    QTemporaryDir noCustom;
    GestureWindowWidget view(noCustom.path(), nullptr);
    view.resize(kSide, kSide);
    view.setDeviceMode(1);
    QSignalSpy messages(&view, &GestureWindowWidget::transactionMessageSignal);
    // The first packet starts the timer and sends one message.
    view.setGestureData(packet(0x10));
    const int remaining = view.gestureTimer()->remainingTime();
    // An empty packet sends no message and does not restart the timer, since the remaining time
    // can only have shrunk. Yet the view draws nothing, although the right-swipe picture would
    // have shown for 0x10.
    view.setGestureData(QByteArray());
    QCOMPARE(messages.count(), 1);
    QVERIFY(view.gestureTimer()->isActive());
    QVERIFY(view.gestureTimer()->remainingTime() <= remaining);
    QCOMPARE(render(view), blank());
}

void TestGestureWindow::customGestureShownAndAnnounced()
{
    QTemporaryDir folder;
    QImage circle(40, 40, QImage::Format_ARGB32);
    circle.fill(QColor(200, 30, 120));
    QVERIFY(circle.save(folder.filePath(QStringLiteral("circle.png"))));
    // The '!' line is a comment. ID 5 appears twice, and 176 (0xB0) gives the palm ID a custom
    // name.
    writeFile(folder.filePath(QStringLiteral("customGesture.txt")),
              "! my gestures\n5,Circle,circle\n176,Flat hand,circle\n5,Second,other\n");

    GestureWindowWidget view(folder.path(), nullptr);
    view.resize(kSide, kSide);
    view.setDeviceMode(4);
    // All three lines are kept, including the second entry for ID 5.
    QCOMPARE(view.customGestures().entries().size(), 3);
    QSignalSpy messages(&view, &GestureWindowWidget::transactionMessageSignal);

    view.setGestureData(packet(0x05));
    // The message uses the first entry's name for ID 5, "Circle" and not "Second".
    QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("Found Circle: 0x5"));
    // The ignore is set after the packet and before the paint, so the debug line is expected from
    // the paint, not from setGestureData.
    QTest::ignoreMessage(QtDebugMsg, "Unique gesture detected 5");
    const QString circlePath = folder.filePath(QStringLiteral("circle.png"));
    QCOMPARE(render(view), expected(view, {circlePath}, QString()));

    // The picture replaced on disk shows at the next paint.
    QImage square(30, 30, QImage::Format_ARGB32);
    square.fill(QColor(20, 160, 60));
    // Written to the same path but at a different size. The widget notices the changed file and
    // decodes it again; compare pictureKeptWhenTheSharedCacheLetsItGo, where time and size are
    // kept.
    QVERIFY(square.save(circlePath));
    const QImage replaced = render(view);
    QCOMPARE(replaced, expected(view, {circlePath}, QString()));
    QCOMPARE(replaced.pixelColor(kSide / 2, kSide / 2), QColor(20, 160, 60));

    // A custom palm (0xB0): its picture, then the palm picture over it.
    view.setGestureData(packet(0xB0));
    QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("Found Flat hand: 0xb0"));
    // The custom picture lies underneath, with the palm picture painted over it.
    QCOMPARE(render(view), expected(view, {circlePath, QStringLiteral(":Images/PalmGesture.png")}, QString()));

    // Table A modes know no custom gestures in the picture, only in the message.
    view.setDeviceMode(0);
    view.setGestureData(packet(0x05));
    QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("Found Circle: 0x5"));
    // Mode 0 still names the custom gesture in the message but draws nothing.
    QCOMPARE(render(view), blank());
}

void TestGestureWindow::missingPictureSaidOnce()
{
    QTemporaryDir folder;
    // The entry names a picture that does not exist in the folder.
    writeFile(folder.filePath(QStringLiteral("customGesture.txt")), "7,Ghost,ghost\n");
    GestureWindowWidget view(folder.path(), nullptr);
    view.resize(kSide, kSide);
    view.setDeviceMode(1);
    view.setGestureData(packet(0x07));

    QStringList lines;
    g_debugLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    const QImage first = render(view);
    const QImage second = render(view);
    qInstallMessageHandler(previous);
    g_debugLines = nullptr;

    QCOMPARE(first, blank());
    QCOMPARE(second, blank());
    // Two paints mention the missing file only once. The name "ghost" is looked up as ghost.png,
    // just as "circle" becomes circle.png above.
    QCOMPARE(lines.filter(QStringLiteral("ghost.png")).size(), 1);
}

void TestGestureWindow::pictureKeptWhenTheSharedCacheLetsItGo()
{
    // A gesture shown again must not decode its picture again, even when the
    // application-wide pixmap cache (shared with the style and every other
    // picture) has dropped it. Shown here by a picture changed on disk behind
    // the widget's back with its time and size kept: a picture decoded again
    // would show the new colour.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("circle.png"));
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 120));
    QVERIFY(picture.save(path));
    writeFile(folder.filePath(QStringLiteral("customGesture.txt")), "5,Circle,circle\n");
    // Keeping the modification time and size lets the rewritten file pass any check on time and
    // size unnoticed.
    const QDateTime written = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();

    GestureWindowWidget view(folder.path(), nullptr);
    view.resize(kSide, kSide);
    view.setDeviceMode(4);
    QTest::ignoreMessage(QtDebugMsg, "Unique gesture detected 5");
    view.setGestureData(packet(0x05));
    QCOMPARE(render(view).pixelColor(kSide / 2, kSide / 2), QColor(200, 30, 120));

    // Empties the application-wide cache, so only a copy held by the widget itself can still give
    // the old colour.
    QPixmapCache::clear();
    picture.fill(QColor(120, 30, 200));
    QVERIFY(picture.save(path));
    // Both solid 40 x 40 fills encode to the same file size, which this line confirms before the
    // check relies on it.
    QCOMPARE(QFileInfo(path).size(), size);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Opening for writing allows the modification time to be set back to the original value.
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // The old colour means the widget reused its own decoded copy instead of reading the changed
    // file.
    QCOMPARE(render(view).pixelColor(kSide / 2, kSide / 2), QColor(200, 30, 120));
}

void TestGestureWindow::customFileLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("ids");      // accepted IDs in order
    QTest::addColumn<QString>("pictures"); // their picture names
    QTest::addColumn<int>("rejected");

    QTest::newRow("good line") << QByteArray("5,Circle,circle\n") << "5" << "circle" << 0;
    QTest::newRow("comment and blank line") << QByteArray("!5,Circle,circle\n\n") << "" << "" << 0;
    // Fields are not trimmed, so the picture name " star " keeps its spaces.
    QTest::newRow("blanks kept") << QByteArray("6, Star , star \n") << "6" << " star " << 0;
    QTest::newRow("fourth field ignored") << QByteArray("7,Zig,zig,extra\n") << "7" << "zig" << 0;
    // The ID is read as a decimal number. Text that is not one, such as "0x10", becomes 0 rather
    // than rejecting the line.
    QTest::newRow("ID not decimal gives 0") << QByteArray("0x10,Hex,hex\n") << "0" << "hex" << 0;
    // The ID is stored in one byte: 300 - 256 = 44.
    QTest::newRow("ID kept to a byte") << QByteArray("300,Big,big\n") << "44" << "big" << 0;
    QTest::newRow("two fields") << QByteArray("5,Circle\n") << "" << "" << 1;
    QTest::newRow("one field") << QByteArray("5\n") << "" << "" << 1;
    // Each picture name from here on either is empty or could point outside the folder or at a
    // resource; every such line is rejected whole.
    QTest::newRow("empty picture") << QByteArray("5,Circle,\n") << "" << "" << 1;
    QTest::newRow("absolute path") << QByteArray("5,Evil,/etc/passwd\n") << "" << "" << 1;
    QTest::newRow("climbs out") << QByteArray("5,Evil,../../secret\n") << "" << "" << 1;
    QTest::newRow("dot dot alone") << QByteArray("5,Evil,..\n") << "" << "" << 1;
    QTest::newRow("backslash") << QByteArray("5,Evil,..\\..\\x\n") << "" << "" << 1;
    QTest::newRow("sub folder") << QByteArray("5,Evil,sub/pic\n") << "" << "" << 1;
    QTest::newRow("resource path") << QByteArray("5,Evil,:/Images/logo\n") << "" << "" << 1;
    QTest::newRow("drive letter") << QByteArray("5,Evil,C:pic\n") << "" << "" << 1;
    // Bad lines are skipped one by one. Later good lines are still read, and their order is kept.
    QTest::newRow("bad among good")
        << QByteArray("1,A,a\n2,B\n3,C,../c\n4,D,d\n") << "1 4" << "a d" << 2;

    // seventeen collects 18 lines. Only the first 16 are accepted, and the last 2 count as
    // rejects.
    QByteArray seventeen;
    QStringList ids;
    QStringList names;
    for (int i = 1; i <= 18; ++i) {
        seventeen += QStringLiteral("%1,G%1,g%1\n").arg(i).toLatin1();
        if (i <= 16) {
            ids << QString::number(i);
            names << QStringLiteral("g%1").arg(i);
        }
    }
    QTest::newRow("first 16 of 18") << seventeen << ids.join(' ') << names.join(' ') << 2;
}

void TestGestureWindow::customFileLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, ids);
    QFETCH(QString, pictures);
    QFETCH(int, rejected);

    // The stream reads straight from the byte array, so no file or folder is involved.
    QTextStream in(&text);
    QStringList lines;
    g_debugLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // The folder path is used only to build picture paths; nothing is read from it here.
    const CustomGestureFile file(QStringLiteral("/folder/customGesture"), in);
    qInstallMessageHandler(previous);
    g_debugLines = nullptr;

    QStringList gotIds;
    QStringList gotPictures;
    for (const CustomGestureFile::Entry &entry : file.entries()) {
        gotIds << QString::number(entry.id);
        gotPictures << entry.pictureName;
        // Every accepted picture is looked up inside the folder.
        QCOMPARE(QFileInfo(file.picturePath(entry)).absolutePath(), QStringLiteral("/folder/customGesture"));
    }
    QCOMPARE(gotIds.join(' '), ids);
    QCOMPARE(gotPictures.join(' '), pictures);
    QCOMPARE(file.rejects().size(), rejected);
    QCOMPARE(lines.size(), rejected); // each skipped line is said on the debug output
}

void TestGestureWindow::customFolderLocation()
{
    QTemporaryDir program;
    QTemporaryDir user;
    const QString userFolder = QDir(user.path()).filePath(QStringLiteral("customGesture"));
    // While the program folder has no customGesture subfolder, the user's is chosen, even though
    // it does not exist yet.
    QCOMPARE(CustomGestureFile::defaultFolderFor(program.path(), user.path()), userFolder);
    QVERIFY(QDir(program.path()).mkdir(QStringLiteral("customGesture")));
    // Once the program folder has its own subfolder, that one takes precedence.
    QCOMPARE(CustomGestureFile::defaultFolderFor(program.path(), user.path()),
             QDir(program.path()).filePath(QStringLiteral("customGesture")));

    // A missing file gives an empty table, without complaint.
    const CustomGestureFile none = CustomGestureFile::load(userFolder);
    // Loading from the folder that does not exist yields no entries and no rejects.
    QVERIFY(none.entries().isEmpty());
    QVERIFY(none.rejects().isEmpty());
}

void TestGestureWindow::everyPictureLoadsAndDiffers()
{
    const QStringList pictures = GestureTable::allPictures();
    // The count must equal the number of distinct pictures across both tables plus the tap,
    // two-finger tap and palm pictures.
    QCOMPARE(pictures.size(), 44);
    QHash<QByteArray, QString> seen;
    for (const QString &path : pictures) {
        // A missing resource gives a null image, which the next line reports by path.
        const QImage image = QPixmap(path).toImage();
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY2(image.width() >= kSide && image.height() >= kSide, qPrintable(path));
        // The raw pixel bytes serve as the hash key, so two pictures of equal size, format and
        // pixels collide. The message then names the earlier one.
        const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
        QVERIFY2(!seen.contains(bytes), qPrintable(path + QStringLiteral(" looks like ") + seen.value(bytes)));
        seen.insert(bytes, path);
    }
}

void TestGestureWindow::panelForm()
{
    GestureWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("GestureWindow"));
    // A fixed size for the window as a whole, with 215 x 215 of it for the gesture view.
    QCOMPARE(window.size(), QSize(225, 267));
    auto *title = window.findChild<QLabel *>(QStringLiteral("currentGestureTitleTextLabel"));
    auto *icon = window.findChild<QLabel *>(QStringLiteral("currentGestureTitleIconLabel"));
    QVERIFY(title && icon);
    QCOMPARE(title->text(), QStringLiteral("Current Gesture"));
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(window.gestureWidget()->objectName(), QStringLiteral("gestureWidget"));
    QCOMPARE(window.gestureWidget()->minimumSize(), QSize(215, 215));
    QCOMPARE(window.progressBar()->objectName(), QStringLiteral("circleGestureProgressBar"));
    // A maximum of 255 lets the wheel byte map one to one onto the bar, and the "%v" format shows
    // the raw value instead of a percentage.
    QCOMPARE(window.progressBar()->maximum(), 255);
    QCOMPARE(window.progressBar()->format(), QStringLiteral("%v"));
}

QTEST_MAIN(TestGestureWindow)
#include "tst_gesturewindow.moc"
