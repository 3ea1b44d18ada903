#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ApplicationInterface;
class RegisterPanel;

// Keeps the user from sending the controller what it cannot take: while it
// sits in its bootloader (a firmware update under way or left unfinished)
// and while a recording is replayed (no controller is behind it), the
// settings panels' writes, the register panel and the controller commands
// are disabled, each with a tool tip that says why. Update Firmware stays
// offered in the bootloader: it is the way out. With the link merely closed
// nothing changes here.
class ControllerLockout : public QObject
{
    Q_OBJECT
public:
    static const QString InBootloaderText;
    static const QString ReplayingText;

    // writeButtons: the settings panels' Write To Controller buttons, which
    // nothing else disables.
    ControllerLockout(ApplicationInterface& applicationInterface, RegisterPanel& registerPanel,
                      const QList<QWidget*>& writeButtons, QObject* parent = nullptr);

    // Empty while the controller can take requests.
    QString reason() const;

private:
    void apply();

    ApplicationInterface& appInterface;
    RegisterPanel& registerPanel;
    QList<QPointer<QWidget>> writeButtons;
};
