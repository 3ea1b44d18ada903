/*
 * Adds to the form's tool bar an expanding spacer, the record, approach, connection and
 * information actions, a web-link button with its menu, a Profiles button holding three profile
 * actions, and a Tuning button. It then gives the actions their shortcuts and tool tips. Later
 * calls only change looks: showTab, setConnected, setLinkState, setRecording and setApproachValue
 * follow the window's state. addTextAction lets other features append their own actions at the
 * end. Each widget created here is parented to the window.
 */
#include "app/maintoolbar.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/profileactions.h"
#include "tuningassistant/tuningassistant.h"

namespace {

const char* const ConnectedIcon = ":/Images/ConnectedIcon.png";
const char* const DisconnectedIcon = ":/Images/DisconnectedIcon.png";
const char* const RecordingStartedIcon = ":/Images/RecordingStarted.png";
const char* const RecordingStoppedIcon = ":/Images/RecordingStopped.png";

// Bold marks the shown tab's action, at start and through showTab.
void setBold(QAction* action, bool bold)
{
    QFont font = action->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    action->setFont(font);
}

} // namespace

MainToolBar::MainToolBar(QToolBar* toolBar, const Actions& actions, ProfileActions* profiles,
                         TuningAssistant* tuning, QWidget* window)
    : QObject(window)
    , toolBar(toolBar)
    , actions(actions)
{
    const QString tabs(8, QLatin1Char('\t'));
    webLinkMenu = new QMenu(window);
    webLinkMenu->setStyleSheet(
        QStringLiteral("QMenu {background-color:white; border: 2px solid black; }") + tabs
        + QStringLiteral("QMenu::item { background-color: white; color:black; border: 1px solid black; "
                         "padding: 3px 3px 3px 3px; }")
        + tabs + QStringLiteral("QMenu::item:selected { border-color: red; color: red; }"));
    // The web-page action is reachable only through this menu.
    webLinkMenu->addAction(actions.webPage);

    webLinkToolButton = new QToolButton(window);
    webLinkToolButton->setIcon(QIcon(QStringLiteral(":/Images/ZIV7300ArododizAdud.png")));
    // InstantPopup opens the menu on a plain click, with no separate arrow to press.
    webLinkToolButton->setPopupMode(QToolButton::InstantPopup);
    webLinkToolButton->setMenu(webLinkMenu);

    auto* spacer = new QWidget(window);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The spacer's Expanding policy pushes every item added after it to the bar's right end.
    toolBar->addWidget(spacer);
    toolBar->addAction(actions.record);
    toolBar->addAction(actions.approach);
    toolBar->addAction(actions.connection);
    toolBar->addAction(actions.information);
    toolBar->addWidget(webLinkToolButton);

    // Parameter profiles: a menu of their own after the specified tool bar.
    profileMenu = new QMenu(window);
    // Copies the web-link menu's style sheet, so the two menus look alike.
    profileMenu->setStyleSheet(webLinkMenu->styleSheet());
    profileMenu->addAction(profiles->saveAction());
    profileMenu->addAction(profiles->compareAction());
    profileMenu->addAction(profiles->loadAction());
    profileToolButton = new QToolButton(window);
    profileToolButton->setObjectName(QStringLiteral("profileToolButton"));
    profileToolButton->setText(QStringLiteral("Profiles"));
    profileToolButton->setToolTip(QStringLiteral("Save, compare and load parameter profiles"));
    profileToolButton->setPopupMode(QToolButton::InstantPopup);
    profileToolButton->setMenu(profileMenu);
    toolBar->addWidget(profileToolButton);

    // The tuning assistant: a window of its own beside the main window.
    tuningToolButton = new QToolButton(window);
    tuningToolButton->setObjectName(QStringLiteral("tuningToolButton"));
    tuningAction = new QAction(QStringLiteral("Tuning"), tuningToolButton);
    tuningAction->setObjectName(QStringLiteral("actionTuning"));
    // Show, raise and activate bring a hidden or covered assistant window to the front with focus.
    // The tuning object is the context, so the connection ends when it is destroyed.
    connect(tuningAction, &QAction::triggered, tuning, [tuning] {
        tuning->show();
        tuning->raise();
        tuning->activateWindow();
    });
    // describe sets Ctrl+T and names it in the tool tip, which the button shows as its default
    // action.
    describe(tuningAction,
             QStringLiteral("Channel signal history, noise and SNR measurement, suggested touch thresholds"),
             QKeySequence(QStringLiteral("Ctrl+T")));
    // The button shows the action: its text, tool tip and shortcut.
    tuningToolButton->setDefaultAction(tuningAction);
    toolBar->addWidget(tuningToolButton);

    // Keys for what a user does all day. The tabs go by their place; the rest
    // by the first letter of what they do, as no standard key means them.
    for (int i = 0; i < actions.tabs.size(); ++i)
        describe(actions.tabs.at(i), actions.tabs.at(i)->text(), QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
    // After the loop, the three tabs have Ctrl+1, Ctrl+2 and Ctrl+3, in the order of actions.tabs.
    describe(actions.record, QStringLiteral("Start or stop recording data"), QKeySequence(QStringLiteral("Ctrl+R")));
    describe(actions.connection, QStringLiteral("Open or close the link to the kit"),
             QKeySequence(QStringLiteral("Ctrl+L")));
    describe(actions.information, QStringLiteral("Firmware information"), QKeySequence(QStringLiteral("Ctrl+I")));
    // The approach action gets a tool tip but no shortcut.
    actions.approach->setToolTip(QStringLiteral("Approach detection: red while something approaches the sensor"));
    // The web-link button's tool tip is the web-page action's text.
    webLinkToolButton->setToolTip(actions.webPage->text());

    // The first tab is shown from the start; its action is checked only
    // once it is chosen (or a link opens).
    if (!actions.tabs.isEmpty())
        setBold(actions.tabs.first(), true);
}

void MainToolBar::describe(QAction* action, const QString& what, const QKeySequence& shortcut)
{
    // The shortcut is named in the tool tip in its native form, for example "Start or stop
    // recording data (Ctrl+R)". An empty shortcut leaves only the description.
    action->setShortcut(shortcut);
    action->setToolTip(shortcut.isEmpty()
                           ? what
                           : QStringLiteral("%1 (%2)").arg(what, shortcut.toString(QKeySequence::NativeText)));
}

void MainToolBar::addTextAction(QAction* action, const QString& what, const QKeySequence& shortcut,
                                QStyle::StandardPixmap icon)
{
    // The icon comes from the tool bar's current style, so it matches the platform's look.
    action->setIcon(toolBar->style()->standardIcon(icon));
    describe(action, what, shortcut);
    // Appended at the end, after everything the constructor added.
    toolBar->addAction(action);
}

void MainToolBar::showTab(int tab)
{
    // A tab outside the range, such as -1, leaves every tab action unchecked and not bold.
    for (int i = 0; i < actions.tabs.size(); ++i) {
        setBold(actions.tabs.at(i), i == tab);
        actions.tabs.at(i)->setChecked(i == tab);
    }
}

void MainToolBar::setConnected(bool connected)
{
    // The Connection action's icon comes from the resource images: one for connected, one for not.
    actions.connection->setIcon(QIcon(QString::fromLatin1(connected ? ConnectedIcon : DisconnectedIcon)));
}

void MainToolBar::setLinkState(LinkController::State state)
{
    // Only Open and Closed enable the action; every transitional state disables it.
    actions.connection->setEnabled(state == LinkController::State::Open || state == LinkController::State::Closed);
}

void MainToolBar::setRecording(bool recording)
{
    // Keeps the checkable Record action's check mark matching the recording state that is passed
    // in.
    actions.record->setChecked(recording);
    actions.record->setIcon(QIcon(QString::fromLatin1(recording ? RecordingStartedIcon : RecordingStoppedIcon)));
}

void MainToolBar::setApproachValue(quint32 value)
{
    // Any nonzero value means red. For example, 0 gives 0 (green) and 5 gives 1 (red).
    const int led = value != 0 ? 1 : 0;
    // approachLed starts at -1, so the first report always sets an icon.
    if (led == approachLed)
        return;
    approachLed = led;
    actions.approach->setIcon(QIcon(led ? QStringLiteral(":Images/led-red-on.png")
                                        : QStringLiteral(":Images/led-green-on.png")));
}
