/*
 * Disables the write buttons and the register panel whenever a recording is replaying or the
 * controller is in its bootloader. The state is worked out again on each of three interface
 * signals and once at construction. One reason string serves as every button's tool tip, so an
 * empty reason enables everything again and clears the tips.
 */
#include "app/controllerlockout.h"

#include "app/registerpanel.h"
#include "protocol/applicationinterface.h"

const QString ControllerLockout::InBootloaderText =
    QStringLiteral("The controller is in its bootloader: finish the firmware update first");
const QString ControllerLockout::ReplayingText =
    QStringLiteral("A recording is playing: there is no controller behind a replay");

ControllerLockout::ControllerLockout(ApplicationInterface& applicationInterface, RegisterPanel& registerPanel,
                                     const QList<QWidget*>& writeButtons, QObject* parent)
    : QObject(parent)
    , appInterface(applicationInterface)
    , registerPanel(registerPanel)
{
    // Held as QPointer so that a button destroyed later is skipped in apply instead of being
    // touched.
    for (QWidget* button : writeButtons)
        this->writeButtons << button;
    connect(&appInterface, &ApplicationInterface::bootloaderModeChangedSignal, this, &ControllerLockout::apply);
    connect(&appInterface, &ApplicationInterface::controllerInBootloaderSignal, this, &ControllerLockout::apply);
    connect(&appInterface, &ApplicationInterface::replayChangedSignal, this, &ControllerLockout::apply);
    apply();
}

QString ControllerLockout::reason() const
{
    // Replay is checked first, so its text wins when both conditions hold.
    if (appInterface.isReplaying())
        return ReplayingText;
    // An update under way, or a controller known to sit in its bootloader
    // (a failed update, or one left unfinished before the link opened).
    if (appInterface.inBootloader() || appInterface.isControllerInBootloader())
        return InBootloaderText;
    return QString();
}

void ControllerLockout::apply()
{
    const QString why = reason();
    // The panel gets the reason, and false as the second argument only while a replay is the
    // cause.
    registerPanel.setControllerUnavailable(why, !appInterface.isReplaying());
    for (QWidget* button : writeButtons) {
        if (!button)
            continue;
        button->setEnabled(why.isEmpty());
        button->setToolTip(why);
    }
}
