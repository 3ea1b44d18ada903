/*
 * Builds the "Link Settings…" action, puts it on the tool bar, and keeps it enabled only while the
 * link controller is Open or Closed. chooseLink runs the injected chooser and hands any real
 * choice to the controller. toggleLink sends the Connection action to that chooser while no link
 * has been chosen, and otherwise to the controller's device search.
 */
#include "app/linksettings.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include <utility>

#include "app/linkcontroller.h"
#include "app/maintoolbar.h"
#include "protocol/applicationinterface.h"

LinkSettings::LinkSettings(LinkController& link, InterfaceSelection::LinkChooser chooseLink, MainToolBar& toolBar,
                           QWidget* window)
    : QObject(window)
    , link(link)
    , chooser(std::move(chooseLink))
    , window(window)
    , linkSettingsAction(new QAction(QStringLiteral("Link Settings…"), window))
{
    linkSettingsAction->setObjectName(QStringLiteral("actionLinkSettings"));
    connect(linkSettingsAction, &QAction::triggered, this, &LinkSettings::chooseLink);
    // The platform's key for settings where it has one.
    QKeySequence key(QKeySequence::Preferences);
    // QKeySequence::Preferences is empty where the platform has no standard settings key, so
    // Ctrl+, is used there instead.
    if (key.isEmpty())
        key = QKeySequence(QStringLiteral("Ctrl+,"));
    toolBar.addTextAction(linkSettingsAction, QStringLiteral("Choose the link: USB/I2C bridge or serial port"), key,
                          QStyle::SP_DriveNetIcon);
    // An opening or closing waits on the kit while events run; the dialog
    // would change the link under it.
    connect(&link, &LinkController::stateChangedSignal, linkSettingsAction, [this](LinkController::State state) {
        // Opening, Closing and ShuttingDown all disable the action.
        linkSettingsAction->setEnabled(state == LinkController::State::Open
                                       || state == LinkController::State::Closed);
    });
}

void LinkSettings::toggleLink()
{
    if (!link.hasLinkChoice())
        chooseLink();
    else
        link.searchForDevice();
}

void LinkSettings::chooseLink()
{
    // The state is checked here too because toggleLink calls this slot directly and ignores the
    // action's enabled state.
    if (!chooser || (link.state() != LinkController::State::Open && link.state() != LinkController::State::Closed))
        return;
    const InterfaceSelection::LinkChoice choice = chooser(window);
    // A NoLink choice leaves the current link as it is.
    if (choice.linkKind == ApplicationInterface::NoLink)
        return;
    link.changeLink(choice.linkKind, choice.serialSettings);
}
