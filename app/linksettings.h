#pragma once

#include <QObject>

#include "app/interfaceselection.h"

class LinkController;
class MainToolBar;
class QAction;
class QWidget;

// The "Link Settings…" action: asks the link chooser again while the utility
// runs and hands the link controller the link chosen. Closing the dialog
// without Apply changes nothing.
class LinkSettings : public QObject
{
    Q_OBJECT

public:
    // Its action goes on the tool bar.
    LinkSettings(LinkController& link, InterfaceSelection::LinkChooser chooseLink, MainToolBar& toolBar,
                 QWidget* window);

    QAction* action() const { return linkSettingsAction; }

public slots:
    void chooseLink();
    // The Connection action: opens or closes the link, or, while no interface
    // has been chosen, asks for one (which then opens it).
    void toggleLink();

private:
    LinkController& link;
    InterfaceSelection::LinkChooser chooser;
    QWidget* window;
    QAction* linkSettingsAction;
};
