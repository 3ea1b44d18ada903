// The main window laid out whole at the sizes it is used at: its default
// size, a 1280x720 screen, and the same screen at 150 % (853x480 logical
// pixels), with and without the replay bar, on every tab. The oracle is the
// widgets' own geometry after Qt's layouts ran: a control outside its
// parent's area is cut off, two sibling controls that intersect draw over
// each other.
#include <QtTest>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <memory>

#include "app/mainwindow.h"
#include "app/replaycontrol.h"
#include "kitsim/kit/kit.h"
#include "replay/recordingreader.h"

namespace {

InterfaceSelection::LinkChoice bridgeChoice(QWidget*)
{
    InterfaceSelection::LinkChoice choice;
    choice.linkKind = ApplicationInterface::UsbBridgeLink;
    return choice;
}

bool isControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
           || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QProgressBar*>(w);
}

// Content that scrolls may lie beyond its viewport: that is what a scroll
// area is for.
bool scrolls(const QWidget* parent)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area && area->viewport() == parent;
}

QString describe(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (auto* label = qobject_cast<const QLabel*>(w))
            name = QLatin1Char('"') + label->text().left(30) + QLatin1Char('"');
        else if (auto* button = qobject_cast<const QAbstractButton*>(w))
            name = QLatin1Char('"') + button->text() + QLatin1Char('"');
    }
    const QRect g = w->geometry();
    return QStringLiteral("%1 %2 (%3,%4 %5x%6) in %7")
        .arg(QLatin1String(w->metaObject()->className()), name)
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(w->parentWidget() ? w->parentWidget()->objectName() : QString());
}

// Every shown widget within its parent, every pair of shown sibling
// controls apart.
QStringList layoutFaults(QWidget* window)
{
    QStringList faults;
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->isWindow() || !w->isVisible() || w->size().isEmpty())
            continue;
        QWidget* parent = w->parentWidget();
        if (!scrolls(parent) && !parent->rect().contains(w->geometry()))
            faults << QStringLiteral("outside its parent (%1x%2): %3")
                          .arg(parent->width())
                          .arg(parent->height())
                          .arg(describe(w));
        if (!isControl(w))
            continue;
        const auto siblings = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* other : siblings) {
            if (other <= w || !other->isVisible() || other->isWindow() || !isControl(other)
                || other->size().isEmpty())
                continue;
            if (w->geometry().intersects(other->geometry()))
                faults << QStringLiteral("overlap: %1 and %2").arg(describe(w), describe(other));
        }
    }
    return faults;
}

// Every shown list and scrolled column with room for a line of what it
// holds.
QStringList crampedLists(QWidget* window)
{
    QStringList cramped;
    const auto areas = window->findChildren<QAbstractScrollArea*>();
    for (QAbstractScrollArea* area : areas) {
        if (area->isVisible() && !qobject_cast<QHeaderView*>(area)
            && area->viewport()->height() < area->fontMetrics().height())
            cramped << describe(area);
    }
    return cramped;
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void laysOutWhole_data();
    void laysOutWhole();

private:
    QTemporaryDir temp;
};

void TestWindowLayout::initTestCase()
{
    QVERIFY(temp.isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", temp.path().toLocal8Bit());
    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);
    // The font of a desktop without font settings (X's generic theme), at
    // which the utility is shown to users; the offscreen platform's own
    // default is a third larger.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
}

void TestWindowLayout::laysOutWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("replaying");
    const QList<std::pair<const char*, QSize>> sizes = {
        {"default 1000x658", QSize(1000, 658)},
        {"1280x720", QSize(1280, 720)},
        // The window of a 1280x720 screen at 150 %, in the logical pixels
        // the layouts work in.
        {"1280x720 at 150 %", QSize(853, 480)},
    };
    for (const auto& [name, size] : sizes) {
        QTest::newRow(name) << size << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, replay bar").arg(QLatin1String(name)))) << size << true;
    }
}

void TestWindowLayout::laysOutWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, replaying);

    MainWindow window(bridgeChoice);
    auto* replay = new ReplayControl(window, bridgeChoice);
    QVERIFY(window.applicationInterface().isConnected());
    if (replaying) {
        // A recording of a few touches, its file name long as a dated
        // file's may be.
        const QString path = temp.filePath(QStringLiteral("session-2026-12-14-morning-swipes-left.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 20; ++i)
            file.write(RecordingReader::timeOfDayText(13 * 3600000 + i * 10).toLatin1()
                       + ", Touch Status & Position, " + QByteArray::number(100 + i * 10) + ", 200,\n");
        file.close();
        QVERIFY(replay->open(path));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(size);
    QTRY_COMPARE(window.size(), size);

    const QList<QAction*> tabs = {window.findChild<QAction*>(QStringLiteral("actionConfigure_Touch")),
                                  window.findChild<QAction*>(QStringLiteral("actionConfigure_Gestures")),
                                  window.findChild<QAction*>(QStringLiteral("actionConfigure_Sensor"))};
    for (QAction* tab : tabs) {
        tab->trigger();
        QTest::qWait(20);
        const QStringList faults = layoutFaults(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(tab->text() + QLatin1String(":\n") + faults.join(QLatin1Char('\n'))));
    }

    const QStringList cramped = crampedLists(&window);
    if (size.height() < 500 && replaying)
        QEXPECT_FAIL("", "A 480-pixel window with the replay bar leaves the log less than a line: the gesture "
                         "window keeps its picture's height", Continue);
    QVERIFY2(cramped.isEmpty(), qPrintable(cramped.join(QLatin1Char('\n'))));

    // Every tool-bar entry shows, none in the overflow.
    auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    for (QAction* a : toolBar->actions()) {
        if (a->isSeparator())
            continue;
        QWidget* shown = toolBar->widgetForAction(a);
        QVERIFY2(shown && shown->isVisible() && toolBar->rect().contains(shown->geometry()),
                 qPrintable(a->objectName() + QLatin1Char(' ') + a->text()));
    }
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
