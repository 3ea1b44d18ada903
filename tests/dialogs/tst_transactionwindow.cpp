/*
 * Exercises TransactionWindow by finding its child widgets by object name through child<T>() and
 * driving them with QTest clicks, addMessageSlot and addGestureMessageSlot. The tests cover
 * copying to the clipboard, clearing, following the newest line at a limited scroll rate, capping
 * the log at MaxLines with a marker line, saving through the file dialog, time-of-day stamps, red
 * error lines, the gesture filter, and the title and body styling and layout. Tests that measure
 * geometry, scrolling or rendered pixels first show the window and wait until it is exposed,
 * because those values only settle once the window is on screen.
 */
#include "app/transactionwindow.h"
#include "tests/support/children.h"
#include "tests/support/widgetimage.h"
#include <QComboBox>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QtTest>

namespace {

} // namespace

class TestTransactionWindow : public QObject
{
    Q_OBJECT

private slots:
    void copyPutsWholeLogOnClipboard_data();
    void copyPutsWholeLogOnClipboard();
    void clearEmptiesTheLog();
    void newestMessageIsScrolledIntoView();
    void aLastingFloodIsFollowedAtTheLogsPace();
    void titleBarAndBody();
    void floodKeepsTheLogBounded();
    void saveLogWritesEveryLine();
    void longLinesAndTimeOfDay();
    void errorsInRedAndGesturesFiltered();
};

// Each row pairs the lines added, in order, with the exact clipboard text expected: the lines
// joined by "\n" with no trailing newline.
void TestTransactionWindow::copyPutsWholeLogOnClipboard_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("clipboard");

    // An empty log must still replace the clipboard, leaving it holding an empty string rather
    // than the earlier text.
    QTest::newRow("empty log") << QStringList() << QString();
    QTest::newRow("one message") << QStringList{"Wrote 1 byte to address 0x4a"} << "Wrote 1 byte to address 0x4a";
    QTest::newRow("three messages")
        << QStringList{"Read version information successful!", "Wrote 1 byte to address 0x10", "Store failed"}
        << "Read version information successful!\nWrote 1 byte to address 0x10\nStore failed";
    // Blank and repeated lines are neither dropped nor merged, so "same", "" and "same" join to
    // "same\n\nsame".
    QTest::newRow("empty and repeated lines kept")
        << QStringList{"same", "", "same"} << "same\n\nsame";
}

void TestTransactionWindow::copyPutsWholeLogOnClipboard()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, clipboard);

    TransactionWindow window;
    window.resize(225, 333);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &message : messages)
        window.addMessageSlot(message);

    // Seeding the clipboard first means a copy that writes nothing fails the comparison, including
    // in the empty-log row.
    QApplication::clipboard()->setText(QStringLiteral("left over from before"), QClipboard::Clipboard);
    QTest::mouseClick(child<QPushButton>(&window, "copyListTestPushButton"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(QClipboard::Clipboard), clipboard);

    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    QCOMPARE(list->count(), messages.size());
    QCOMPARE(list->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(list->selectedItems().isEmpty());
    if (list->count() > 0) {
        // The log stays unselectable for the user after a copy.
        const QRect first = list->visualItemRect(list->item(0));
        // visualItemRect is in viewport coordinates, so the click goes to the viewport, at the
        // middle of the first row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
        QVERIFY(list->selectedItems().isEmpty());
    }
}

void TestTransactionWindow::clearEmptiesTheLog()
{
    // The window is never shown here; the button clicks are delivered straight to the widgets.
    TransactionWindow window;
    window.addMessageSlot("first");
    window.addMessageSlot("second");
    QTest::mouseClick(child<QPushButton>(&window, "clearListTextPushButton"), Qt::LeftButton);

    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    QCOMPARE(list->count(), 0);

    // After a clear, copy yields only the new line, so clearing also empties what copy reads.
    window.addMessageSlot("after clear");
    QTest::mouseClick(child<QPushButton>(&window, "copyListTestPushButton"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("after clear"));
}

void TestTransactionWindow::newestMessageIsScrolledIntoView()
{
    TransactionWindow window;
    window.resize(225, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // 300 lines in a list 200 pixels tall overflow it, so the scroll bar gets a range (checked
    // below).
    for (int i = 0; i < 300; ++i)
        window.addMessageSlot(QStringLiteral("Message %1").arg(i));

    // Lets queued layout and scrolling work run before the scroll bar is read.
    QCoreApplication::processEvents();
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    QCOMPARE(list->count(), 300);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Message 0"));
    QCOMPARE(list->item(299)->text(), QStringLiteral("Message 299"));
    QScrollBar *bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // A value at the maximum means the view rests on the newest line.
    QCOMPARE(bar->value(), bar->maximum());
}

void TestTransactionWindow::aLastingFloodIsFollowedAtTheLogsPace()
{
    // A line every few milliseconds for a second (a gesture at each display
    // frame): the list does not scroll, and so paint every line in view,
    // with each one, and it ends on the newest line.
    TransactionWindow window;
    window.resize(225, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    QScrollBar *bar = list->verticalScrollBar();
    int scrolls = 0;
    // Every change of the bar's value counts, whatever caused it.
    connect(bar, &QScrollBar::valueChanged, this, [&] { ++scrolls; });

    QElapsedTimer flood;
    flood.start();
    int sent = 0;
    // Each pass waits about 5 ms, during which events and timers run. Over one second that sends
    // at most about 200 lines.
    while (flood.elapsed() < 1000) {
        window.addMessageSlot(QStringLiteral("Found gesture: 0x%1").arg(sent++));
        QTest::qWait(5);
    }
    const qint64 floodMs = flood.elapsed();
    // QTRY_COMPARE keeps retrying, so a scroll that is still pending can land before the check.
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("Found gesture: 0x%1").arg(sent - 1));
    // Allows one scroll per ScrollEveryMs plus two extra. For example, if ScrollEveryMs were 50
    // and the flood took 1000 ms, allowed would be 22, and more than 88 lines must have been sent,
    // so lines clearly outnumber scrolls.
    const qint64 allowed = floodMs / TransactionWindow::ScrollEveryMs + 2;
    QVERIFY2(scrolls <= allowed && sent > 4 * allowed,
             qPrintable(QStringLiteral("%1 scrolls for %2 lines").arg(scrolls).arg(sent)));
}

void TestTransactionWindow::titleBarAndBody()
{
    TransactionWindow window;
    QWidget *title = child<QWidget>(&window, "transactionWindowTitleWidget");
    // Compared character for character, so any change of spacing or colour in the style sheet
    // fails this check.
    QCOMPARE(title->styleSheet(),
             QStringLiteral("color:rgb(255, 255, 255);\nbackground-color: qlineargradient(spread:pad, x1:0, y1:0, "
                            "x2:0, y2:1, stop:0 rgba(104, 104, 104, 255), stop:0.499 rgba(76, 76, 76, 255), "
                            "stop:0.5 rgba(41, 41, 41, 255), stop:1 rgba(27, 27, 27, 255));"));
    QCOMPARE(title->minimumHeight(), 24);

    QLabel *icon = child<QLabel>(&window, "transactionWindowTitleIconLabel");
    QLabel *text = child<QLabel>(&window, "transactionWindowTitleTextLabel");
    QCOMPARE(icon->parentWidget(), title);
    QCOMPARE(text->parentWidget(), title);
    QCOMPARE(text->text(), QStringLiteral("Transaction Window"));
    // Expanding lets the title text take the width the icon leaves.
    QCOMPARE(text->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Both labels are fully transparent, so the title's gradient shows behind them.
    for (QLabel *label : {icon, text})
        QCOMPARE(label->styleSheet(), QStringLiteral("background-color: rgba(255, 255, 255, 0);"));

    QFrame *body = child<QFrame>(&window, "transactionWindowBodyFrame");
    QCOMPARE(body->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
    QCOMPARE(body->frameShape(), QFrame::Box);
    QCOMPARE(body->frameShadow(), QFrame::Plain);

    // Title above body, and the list below the buttons without overlapping them.
    window.resize(225, 333);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(title->geometry().bottom() < body->geometry().top());
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    for (const char *button :
         {"copyListTestPushButton", "clearListTextPushButton", "saveLogButton", "timeOfDayButton"})
    {
        QAbstractButton *b = child<QAbstractButton>(&window, button);
        // Each geometry is relative to the widget's parent.
        QVERIFY(!b->geometry().intersects(list->geometry()));
        // At the window's width every button shows all of its text.
        QVERIFY2(b->width() >= b->sizeHint().width(), button);
    }
}

// A wheel gesture adds a line per step all day: the log must stop growing
// at its bound, say how much it dropped, and keep the newest lines in order.
void TestTransactionWindow::floodKeepsTheLogBounded()
{
    TransactionWindow window;
    window.resize(225, 333);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");

    // largest records the peak row count after every single add, not just at the end.
    const int total = 100000;
    int largest = 0;
    for (int i = 0; i < total; ++i) {
        window.addMessageSlot(QStringLiteral("Found gesture: 0x%1").arg(i));
        largest = qMax(largest, list->count());
    }
    // Flat: never more than the bound and its marker line.
    QVERIFY2(largest <= TransactionWindow::MaxLines + 1, qPrintable(QString::number(largest)));
    // After drops the list still holds more than MaxLines - DropBatch lines, so a drop removes at
    // most a batch rather than emptying the log.
    QVERIFY(list->count() > TransactionWindow::MaxLines - TransactionWindow::DropBatch);

    const QStringList lines = window.lines();
    // The top line is the marker, so it is not counted among the kept lines.
    const quint64 kept = quint64(lines.size() - 1);
    // Dropped plus kept equals everything sent, so every missing line is counted.
    QCOMPARE(window.droppedLines() + kept, quint64(total));
    QCOMPARE(lines.first(), QStringLiteral("[%1 older lines dropped]").arg(window.droppedLines()));
    // Lines are numbered from 0 and dropped oldest first, so the first kept line carries the
    // number droppedLines. For example, 99000 dropped gives "Found gesture: 0x99000". %1 is
    // decimal; "0x" is just text.
    QCOMPARE(lines.at(1), QStringLiteral("Found gesture: 0x%1").arg(window.droppedLines()));
    QCOMPARE(lines.last(), QStringLiteral("Found gesture: 0x%1").arg(total - 1));

    // Clearing starts afresh, without the marker.
    QTest::mouseClick(child<QPushButton>(&window, "clearListTextPushButton"), Qt::LeftButton);
    window.addMessageSlot(QStringLiteral("after clear"));
    QCOMPARE(window.lines(), QStringList{QStringLiteral("after clear")});
    QCOMPARE(window.droppedLines(), quint64(0));
}

void TestTransactionWindow::saveLogWritesEveryLine()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TransactionWindow window;
    // Sending MaxLines + 10 lines forces drops, so the saved file must start with the marker
    // (checked below). Each number is written in hex, zero-padded to two digits.
    for (int i = 0; i < TransactionWindow::MaxLines + 10; ++i)
        window.addMessageSlot(QStringLiteral("Wrote 1 byte to address 0x%1").arg(i, 2, 16, QLatin1Char('0')));
    // A non-ASCII line checks that the file is written and read back as UTF-8.
    window.addMessageSlot(QStringLiteral("Ünïcode stays"));

    // Through the button: the file dialog is answered with a path.
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    // The click returns only after the dialog closes, so its answer is queued first and runs from
    // inside the dialog's modal loop. If no modal widget is found, QVERIFY just returns from this
    // lambda.
    QTimer::singleShot(0, &window, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->selectFile(path);
        // accept() is reached through QDialog's public slot, and virtual dispatch still runs
        // QFileDialog's override.
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(child<QToolButton>(&window, "saveLogButton"), Qt::LeftButton);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Every line, the last included, ends in "\n". SkipEmptyParts drops the empty piece after the
    // final newline.
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList saved = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The saved lines, then the line saying where they went.
    QStringList shown = window.lines();
    // The confirmation line, with native separators, is shown only in the window and is not
    // written to the file, so it is taken off before comparing.
    QCOMPARE(shown.takeLast(), QStringLiteral("Log saved to %1").arg(QDir::toNativeSeparators(path)));
    QCOMPARE(saved, shown);
    QVERIFY(saved.first().endsWith(QLatin1String("older lines dropped]")));
    QCOMPARE(saved.last(), QStringLiteral("Ünïcode stays"));

    // QTemporaryDir creates no subfolders, so this path's folder does not exist and saveLog must
    // report failure.
    QVERIFY(!window.saveLog(folder.filePath(QStringLiteral("no/such/folder/log.txt"))));
}

void TestTransactionWindow::longLinesAndTimeOfDay()
{
    TransactionWindow window;
    window.resize(225, 333);
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    // 20 characters of prefix plus 200 'x'.
    const QString longLine = QStringLiteral("I2C error detected: ") + QString(200, QLatin1Char('x'));
    window.addMessageSlot(longLine);
    // The tool tip holds the full text, however long the line is.
    QCOMPARE(list->item(0)->toolTip(), longLine);

    // Off by default: lines as the panels wrote them.
    auto *timeOfDay = child<QToolButton>(&window, "timeOfDayButton");
    QVERIFY(timeOfDay->isCheckable());
    QVERIFY(!timeOfDay->isChecked());
    QCOMPARE(list->item(0)->text(), longLine);

    QTest::mouseClick(timeOfDay, Qt::LeftButton);
    window.addMessageSlot(QStringLiteral("Store failed"));
    // The stamp has the form hours:minutes:seconds.milliseconds, followed by one space and then
    // the message.
    const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d Store failed$"));
    QVERIFY2(stamped.match(list->item(1)->text()).hasMatch(), qPrintable(list->item(1)->text()));
    // The tool tip repeats the stamped text, stamp included.
    QCOMPARE(list->item(1)->toolTip(), list->item(1)->text());
    // Lines already there keep their text.
    QCOMPARE(list->item(0)->text(), longLine);
}

// During a gesture flood the writes and errors stay in sight: errors are
// drawn in red, and "Commands and errors" hides the gesture lines (new ones
// too) without dropping them; a gesture line names its gesture in its tool tip.
void TestTransactionWindow::errorsInRedAndGesturesFiltered()
{
    TransactionWindow window;
    window.resize(225, 333);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    // Renders the list and counts strongly red pixels (red above 120, green and blue below 80) in
    // one row. The row's rect is in viewport coordinates, so it is shifted by the viewport's
    // position inside the list.
    const auto redPixelsInRow = [&](int row) {
        const QImage image = render(*list);
        QRect area = list->visualItemRect(list->item(row)).translated(list->viewport()->pos());
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each matching pixel adds 1 (true converts to 1).
                red += c.red() > 120 && c.green() < 80 && c.blue() < 80;
            }
        return red;
    };

    window.addMessageSlot(QStringLiteral("Write successful"));
    window.addGestureMessageSlot(QStringLiteral("Found gesture: 0x91"), QStringLiteral("Right Swipe"));
    window.addMessageSlot(QStringLiteral("Unknown status of writing bytes to address 0x20. Communication error: x"));
    // The gesture name appears in parentheses in the tool tip only; the row's text stays as sent.
    QCOMPARE(list->item(1)->toolTip(), QStringLiteral("Found gesture: 0x91 (Right Swipe)"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Found gesture: 0x91"));
    QCOMPARE(redPixelsInRow(0), 0);
    QCOMPARE(redPixelsInRow(1), 0);
    // Only the error line is drawn in red; more than 20 red pixels stands for red text.
    QVERIFY(redPixelsInRow(2) > 20);

    auto *filter = child<QComboBox>(&window, "transactionFilterComboBox");
    QVERIFY(!filter->geometry().intersects(list->geometry()));
    // The combo index is taken straight from the Filter enum, so the item order must match the
    // enum's order.
    filter->setCurrentIndex(int(TransactionWindow::Filter::CommandsAndErrors));
    // A gesture line with an empty name, added after the filter is set: new gesture lines must be
    // hidden too.
    window.addGestureMessageSlot(QStringLiteral("Found gesture: 0x92"), QString());
    window.addMessageSlot(QStringLiteral("Store to flash successful"));
    QList<bool> hidden;
    for (int row = 0; row < list->count(); ++row)
        hidden << list->isRowHidden(row);
    // Rows 1 and 3 are the gesture lines; the writes and the error stay visible.
    QCOMPARE(hidden, (QList<bool>{false, true, false, true, false}));
    // Hidden rows are still in the log, so all five lines remain.
    QCOMPARE(window.lines().size(), 5);

    // Back on all lines, every row shows again.
    filter->setCurrentIndex(int(TransactionWindow::Filter::AllLines));
    for (int row = 0; row < list->count(); ++row)
        QVERIFY(!list->isRowHidden(row));
}

QTEST_MAIN(TestTransactionWindow)
#include "tst_transactionwindow.moc"
