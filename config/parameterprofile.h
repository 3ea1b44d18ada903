#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>

#include "config/registermap.h"

class ApplicationInterface;

// A controller's parameters as a file: every register the settings panels
// show in the device mode, by the register map's name, address and width,
// with the controller's identification. The file is JSON written with a
// stable key order and one parameter per line, so that two profiles diff
// cleanly. Loading checks the file against the register map and refuses it
// whole, with a message, when anything disagrees.
class ParameterProfile
{
public:
    static constexpr int FormatVersion = 1;
    static const char* const FormatName;

    struct Parameter
    {
        QString name;
        quint8 address = 0;
        int width = 1;          // registers, low byte at address
        int value = 0;
        bool writable = false;  // a settings panel writes it
        int minimum = 0;
        int maximum = 0;
        bool operator==(const Parameter& other) const
        {
            return name == other.name && address == other.address && width == other.width && value == other.value;
        }
    };

    struct Difference
    {
        Parameter parameter;    // with the profile's value
        int controllerValue = 0;
    };

    int deviceMode = RegisterMap::UnknownDeviceMode;
    quint16 applicationId = 0;          // "applicationIdentifier" in the file
    QString firmwareVersion;
    QVector<Parameter> parameters;

    // The parameters a profile of this device mode holds, in the panels'
    // order, with value 0.
    static QVector<Parameter> parametersOf(int deviceMode);
    static QString layoutName(int deviceMode);

    // Fills every parameter from register values (address -> byte); false,
    // naming the first missing register, when one is absent.
    bool fillFrom(const QMap<quint8, quint8>& registers, QString* missing = nullptr);

    QByteArray toJson() const;
    // Parses and checks a profile against the register map; false with a
    // one-line reason when the file is not a profile this utility can load.
    static bool fromJson(const QByteArray& json, ParameterProfile& profile, QString& error);
    // Empty when the profile fits a controller in this device mode, or the
    // reason it does not.
    QString mismatchWith(int deviceMode) const;
    // Empty when the controller's identification matches the profile's, or
    // one line naming what differs (application identifier, firmware
    // version). Parameters still compare: an update keeps the layout.
    QString identityDifference(quint16 controllerApplicationId, const QString& controllerFirmwareVersion) const;

    // The parameters whose value differs from the registers given, in the
    // file's order.
    QVector<Difference> differencesFrom(const QMap<quint8, quint8>& registers) const;
    // The same differences in the order the settings panels write them: the
    // touch panel's table, the gesture panel's, then the sensor panel's
    // channel counts and pin map rows.
    static QVector<Difference> inWriteOrder(QVector<Difference> differences, int deviceMode);

    // Empty when a settings panel could send the parameter's value, or why
    // not: a file may hold what a controller reported (a fresh controller's
    // zero channel counts, another mode's register contents), which is saved
    // and compared as it is but never written.
    static QString writeRefusal(const Parameter& parameter);
    // Channel counts and the pin map take effect on the next Configure
    // Controller command, not when written.
    static bool appliedByConfigure(const Parameter& parameter);
    // The sensor pin numbers a pin map row can hold: 0, 1, 2, 10 to 29, 40.
    static bool isSensorPin(int value);

    // Reads the registers of the GUI register load from the controller.
    static bool readController(ApplicationInterface& appInterface, QMap<quint8, quint8>& registers);
    // The controller's parameters as a profile: identification and registers.
    static bool fromController(ApplicationInterface& appInterface, ParameterProfile& profile, QString& error);

    // Writes one parameter as the settings panels send it: one register at a
    // time (a 16-bit parameter low byte first), except where the panel sends
    // both bytes in one write (layout C's gesture mask); written(address,
    // bytes, ok) is told of each write. True when every write succeeded.
    static bool writeParameter(ApplicationInterface& appInterface, const Parameter& parameter,
                               const std::function<void(quint8 address, int bytes, bool ok)>& written = {});
    // The register's address as the profile file and the command-line tool
    // show it: lower case, no leading zeros ("0x8a").
    static QString hexText(uint value);

    static int valueOf(const Parameter& parameter, const QMap<quint8, quint8>& registers, bool* complete = nullptr);
};
