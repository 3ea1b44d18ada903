#pragma once

#include <QObject>
#include <QStyle>
#include <QVector>

#include "app/linkcontroller.h"

class ProfileActions;
class QAction;
class QKeySequence;
class QString;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TuningAssistant;

// The main window's tool bar beyond what the form puts there: the actions
// after the tab actions, the web-page menu, the profile menu and the tuning
// button, and the looks that follow the window's state (which tab is shown,
// connected or not, recording or not, the approach LED).
class MainToolBar : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        // In the order of the tabs.
        QVector<QAction*> tabs;
        QAction* record;
        QAction* approach;
        QAction* connection;
        QAction* information;
        QAction* webPage;
    };

    MainToolBar(QToolBar* toolBar, const Actions& actions, ProfileActions* profiles, TuningAssistant* tuning,
                QWidget* window);

    // Places an action of a feature of our own after the others, as a text
    // button, with its shortcut named in its tool tip.
    // An action of our own after the specified ones, shown by the style's
    // icon so that the bar fits the window's default width; its text names it
    // in the tool tip and in the bar's overflow menu.
    void addTextAction(QAction* action, const QString& what, const QKeySequence& shortcut,
                       QStyle::StandardPixmap icon);
    // The tool tip that says what an action does and names its shortcut.
    static void describe(QAction* action, const QString& what, const QKeySequence& shortcut);

    // The tab's action checked and bold, the others neither.
    void showTab(int tab);
    void setConnected(bool connected);
    // Opening and closing wait on the kit while events run: the Connection
    // action would let a second click in.
    void setLinkState(LinkController::State state);
    void setRecording(bool recording);
    // Red while the approach job reports something, green otherwise.
    void setApproachValue(quint32 value);

private:
    QToolBar* toolBar;
    Actions actions;
    QMenu* webLinkMenu = nullptr;
    QMenu* profileMenu = nullptr;
    QToolButton* webLinkToolButton = nullptr;
    QToolButton* profileToolButton = nullptr;
    QToolButton* tuningToolButton = nullptr;
    QAction* tuningAction = nullptr;
    // Which LED the approach action shows: -1 none yet, 0 green, 1 red. The
    // approach job reports many times a second; the icon changes only with it.
    int approachLed = -1;
};
