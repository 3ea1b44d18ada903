#include "app/maintoolbar.h"

#include <QAction>
#include <QFont>
#include <QIcon>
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

void setBold(QAction* action, bool bold)
{
    QFont font = action->font();
    font.setWeight(bold ? 75 : 50);
    action->setFont(font);
}

} // namespace

MainToolBar::MainToolBar(QToolBar* toolBar, const Actions& actions, ProfileActions* profiles,
                         TuningAssistant* tuning, QWidget* window)
    : QObject(window)
    , actions(actions)
{
    const QString tabs(8, QLatin1Char('\t'));
    webLinkMenu = new QMenu(window);
    webLinkMenu->setStyleSheet(
        QStringLiteral("QMenu {background-color:white; border: 2px solid black; }") + tabs
        + QStringLiteral("QMenu::item { background-color: white; color:black; border: 1px solid black; "
                         "padding: 3px 3px 3px 3px; }")
        + tabs + QStringLiteral("QMenu::item:selected { border-color: red; color: red; }"));
    webLinkMenu->addAction(actions.webPage);

    webLinkToolButton = new QToolButton(window);
    webLinkToolButton->setIcon(QIcon(QStringLiteral(":/Images/ZIV7300ArododizAdud.png")));
    webLinkToolButton->setPopupMode(QToolButton::InstantPopup);
    webLinkToolButton->setMenu(webLinkMenu);

    auto* spacer = new QWidget(window);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    toolBar->addWidget(spacer);
    toolBar->addAction(actions.record);
    toolBar->addAction(actions.approach);
    toolBar->addAction(actions.connection);
    toolBar->addAction(actions.information);
    toolBar->addWidget(webLinkToolButton);

    // Parameter profiles: a menu of their own after the specified tool bar.
    profileMenu = new QMenu(window);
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
    tuningToolButton->setText(QStringLiteral("Tuning"));
    tuningToolButton->setToolTip(QStringLiteral("Channel signal history, noise and SNR measurement, suggested touch "
                                                "thresholds"));
    connect(tuningToolButton, &QToolButton::clicked, tuning, [tuning] {
        tuning->show();
        tuning->raise();
        tuning->activateWindow();
    });
    toolBar->addWidget(tuningToolButton);

    // The first tab is shown from the start; its action is checked only
    // once it is chosen (or a link opens).
    if (!actions.tabs.isEmpty())
        setBold(actions.tabs.first(), true);
}

void MainToolBar::showTab(int tab)
{
    for (int i = 0; i < actions.tabs.size(); ++i) {
        setBold(actions.tabs.at(i), i == tab);
        actions.tabs.at(i)->setChecked(i == tab);
    }
}

void MainToolBar::setConnected(bool connected)
{
    actions.connection->setIcon(QIcon(QString::fromLatin1(connected ? ConnectedIcon : DisconnectedIcon)));
}

void MainToolBar::setRecording(bool recording)
{
    actions.record->setChecked(recording);
    actions.record->setIcon(QIcon(QString::fromLatin1(recording ? RecordingStartedIcon : RecordingStoppedIcon)));
}

void MainToolBar::setApproachValue(quint32 value)
{
    const int led = value != 0 ? 1 : 0;
    if (led == approachLed)
        return;
    approachLed = led;
    actions.approach->setIcon(QIcon(led ? QStringLiteral(":Images/led-red-on.png")
                                        : QStringLiteral(":Images/led-green-on.png")));
}
