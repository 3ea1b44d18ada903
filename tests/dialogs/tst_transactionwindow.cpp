#include "app/transactionwindow.h"
#include "tests/support/children.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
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
    void titleBarAndBody();
};

void TestTransactionWindow::copyPutsWholeLogOnClipboard_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("empty log") << QStringList() << QString();
    QTest::newRow("one message") << QStringList{"Wrote 1 byte to address 0x4a"} << "Wrote 1 byte to address 0x4a";
    QTest::newRow("three messages")
        << QStringList{"Read version information successful!", "Wrote 1 byte to address 0x10", "Store failed"}
        << "Read version information successful!\nWrote 1 byte to address 0x10\nStore failed";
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
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
        QVERIFY(list->selectedItems().isEmpty());
    }
}

void TestTransactionWindow::clearEmptiesTheLog()
{
    TransactionWindow window;
    window.addMessageSlot("first");
    window.addMessageSlot("second");
    QTest::mouseClick(child<QPushButton>(&window, "clearListTextPushButton"), Qt::LeftButton);

    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    QCOMPARE(list->count(), 0);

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

    for (int i = 0; i < 300; ++i)
        window.addMessageSlot(QStringLiteral("Message %1").arg(i));

    QCoreApplication::processEvents();
    QListWidget *list = child<QListWidget>(&window, "transactionWindowListWidget");
    QCOMPARE(list->count(), 300);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Message 0"));
    QCOMPARE(list->item(299)->text(), QStringLiteral("Message 299"));
    QScrollBar *bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestTransactionWindow::titleBarAndBody()
{
    TransactionWindow window;
    QWidget *title = child<QWidget>(&window, "transactionWindowTitleWidget");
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
    QCOMPARE(text->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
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
    for (const char *button : {"copyListTestPushButton", "clearListTextPushButton"})
        QVERIFY(!child<QPushButton>(&window, button)->geometry().intersects(list->geometry()));
}

QTEST_MAIN(TestTransactionWindow)
#include "tst_transactionwindow.moc"
