#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "protocol/serialsettings.h"

class QSerialPortInfo;

namespace Ui {
class InterfaceSelection;
}

// Start-up dialog: how the kit is attached (USB/I2C bridge or serial port) and,
// for the serial port, its name and line parameters. The serial choice is kept
// in conf.ini and offered again on the next start when the same port is there.
class InterfaceSelection : public QDialog
{
    Q_OBJECT

public:
    // What the user applied: the link kind (as linkKind()) and, for the
    // serial port, its settings.
    struct LinkChoice
    {
        int linkKind = 2;
        SerialSettings serialSettings;
    };
    // Asks how the kit is attached; the main window calls it once, before it
    // opens the link.
    using LinkChooser = std::function<LinkChoice(QWidget *parent)>;
    // The dialog, modal; closed without Apply it chooses nothing. settingsFilePath:
    // where conf.ini is kept, empty for the usual place beside the executable.
    static LinkChooser modalChooser(const QString &settingsFilePath = QString());

    // Ports as found on this machine; conf.ini beside the executable, or in the
    // user's configuration folder when the program's folder cannot be written.
    explicit InterfaceSelection(QWidget *parent = nullptr);
    // Explicit settings file and port list (each entry as portEntry() builds it).
    InterfaceSelection(const QString &configurationFilePath, const QList<QStringList> &portEntries,
                       QWidget *parent = nullptr);
    ~InterfaceSelection() override;

    // 0 USB/I2C bridge, 1 serial port, 2 nothing applied.
    int linkKind() const { return linkKindValue; }
    // Filled only by Apply with the serial port chosen.
    SerialSettings serialSettings() const { return serialSettingsValue; }
    QString configurationFilePath() const { return configurationFilePathValue; }

    // Where conf.ini lives: in applicationDirectory when a file can really be
    // created there, otherwise in userConfigurationDirectory.
    static QString configurationFilePathFor(const QString &applicationDirectory,
                                            const QString &userConfigurationDirectory);
    static bool isWritableDirectory(const QString &directory);

    // Port name, description, manufacturer, serial number, system location,
    // vendor and product identifier in lower-case hexadecimal; unknown fields empty.
    static QStringList portEntry(const QSerialPortInfo &info);
    static QList<QStringList> availablePortEntries();

    // How often the bridge's presence is looked at again while the dialog
    // is open, so that plugging it in shows.
    static constexpr int BridgePresenceRefreshMs = 1000;

public slots:
    void ApplyButClicked(bool checked);
    void showPortInfo(int index);
    // Shows beside the interface choice whether a bridge is plugged in.
    void refreshBridgePresence();

private:
    void setUp(const QList<QStringList> &portEntries);
    void fillParameterBoxes();
    void loadConfiguration();
    void saveConfiguration();

    QString configurationFilePathValue;
    SerialSettings serialSettingsValue;
    int linkKindValue = 2;
    QTimer bridgePresenceTimer;
    Ui::InterfaceSelection *ui;
};
