/*
 * Builds, saves, loads and compares a snapshot of a controller's registers for one device mode.
 * parametersOf derives the expected parameter list from the register map, keeping only the
 * addresses the GUI's read blocks cover. fromController fills that list from a register read, and
 * fromJson checks a file against the same list, so a loaded profile always holds exactly the map's
 * parameters in the map's order. To apply a profile, the differences from the controller are
 * found, sorted into the panels' write order, screened by writeRefusal and written by
 * writeParameter.
 */
#include "config/parameterprofile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "protocol/applicationinterface.h"

const char* const ParameterProfile::FormatName = "padscope-profile";

namespace {

using R = RegisterMap;

// As in every message of the system: lower case, no leading zeros.
QString hexAddress(quint8 address)
{
    // For example, address 0x0A gives "0xa".
    return ParameterProfile::hexText(address);
}

QString jsonString(const QString& text)
{
    // Serialising a one-element array and dropping its first and last bytes yields the string's
    // JSON form with quotes and escapes. For example, a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool isRead(int deviceMode, quint8 address)
{
    // An address counts as read when it lies in [start, start + count) of any block the GUI reads
    // in this mode.
    for (const R::Block& block : R::guiRegisterBlocks(deviceMode)) {
        if (address >= block.start && address < block.start + block.count)
            return true;
    }
    return false;
}

} // namespace

QString ParameterProfile::layoutName(int deviceMode)
{
    // Every layout case returns; the empty string after the switch covers a value outside the
    // enum.
    switch (R::layoutForDeviceMode(deviceMode)) {
    case R::Layout::A: return QStringLiteral("A");
    case R::Layout::B: return QStringLiteral("B");
    case R::Layout::C: return QStringLiteral("C");
    }
    return QString();
}

QVector<ParameterProfile::Parameter> ParameterProfile::parametersOf(int deviceMode)
{
    QVector<Parameter> result;
    // An out-of-range mode gives an empty list, so fromJson checks the range itself before calling
    // this.
    if (deviceMode < 0 || deviceMode >= R::DeviceModeCount)
        return result;
    QSet<int> taken;
    // An address that the common table and the layout's table both name in
    // this mode holds the layout's parameter (in device mode 4, 0x43 is the
    // gesture panel's threshold, not the touch panel's axis inversion).
    const auto add = [&](const R::Register& entry, bool layoutEntry) {
        if (!(entry.deviceModes & R::modeBit(deviceMode)) || entry.panel == R::Panel::None)
            return;
        // A width of 1 or 2 is a single parameter spanning that many bytes; wider entries are
        // tables of one-byte rows.
        if (entry.width <= 2) {
            // Only the first byte's address is checked against the read blocks.
            if (!isRead(deviceMode, entry.address))
                return;
            Parameter parameter;
            parameter.name = QString::fromLatin1(entry.parameter);
            parameter.address = entry.address;
            parameter.width = entry.width;
            parameter.writable = entry.written;
            parameter.minimum = entry.minimum;
            parameter.maximum = entry.maximum;
            // A later entry at a taken address replaces the earlier parameter only if it is a
            // layout entry of the same width; otherwise the earlier one stays. Common entries run
            // first, so a layout parameter wins over a common one while keeping the common entry's
            // place in the list.
            if (taken.contains(entry.address)) {
                for (Parameter& existing : result) {
                    if (layoutEntry && existing.address == entry.address && existing.width == entry.width)
                        existing = parameter;
                }
                return;
            }
            result.append(parameter);
            // Both bytes of a two-byte parameter are marked taken, so no later entry can claim its
            // high byte.
            for (int i = 0; i < entry.width; ++i)
                taken.insert(entry.address + i);
            return;
        }
        // A table of one-byte registers (the sensor pin map): one parameter
        // per row that the controller is asked for.
        for (int row = 0; row < entry.width; ++row) {
            const quint8 address = quint8(entry.address + row);
            if (taken.contains(address) || !isRead(deviceMode, address))
                continue;
            Parameter parameter;
            // Each row is named by the entry's name, a space and the row index, starting at 0.
            parameter.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(entry.parameter)).arg(row);
            parameter.address = address;
            parameter.width = 1;
            parameter.writable = entry.written;
            parameter.minimum = entry.minimum;
            parameter.maximum = entry.maximum;
            result.append(parameter);
            taken.insert(address);
        }
    };
    // Common entries go first so that layout entries can override them at the same address.
    for (const R::Register& entry : R::commonRegisters())
        add(entry, false);
    for (const R::Register& entry : R::layoutRegisters(R::layoutForDeviceMode(deviceMode)))
        add(entry, true);
    return result;
}

int ParameterProfile::valueOf(const Parameter& parameter, const QMap<quint8, quint8>& registers, bool* complete)
{
    // Bytes are little-endian: the byte at address + i fills bits 8i and up. For example, 0x40 =
    // 0x34 and 0x41 = 0x12 give 0x1234. A missing byte reads as 0 and clears *complete.
    int value = 0;
    bool all = true;
    for (int i = 0; i < parameter.width; ++i) {
        const quint8 address = quint8(parameter.address + i);
        all = all && registers.contains(address);
        value |= int(registers.value(address)) << (8 * i);
    }
    if (complete)
        *complete = all;
    return value;
}

bool ParameterProfile::fillFrom(const QMap<quint8, quint8>& registers, QString* missing)
{
    // Stops at the first parameter with a missing byte and names its address; the parameters
    // before it keep the values already filled in.
    for (Parameter& parameter : parameters) {
        bool complete = false;
        parameter.value = valueOf(parameter, registers, &complete);
        if (!complete) {
            if (missing)
                *missing = hexAddress(parameter.address);
            return false;
        }
    }
    return true;
}

QByteArray ParameterProfile::toJson() const
{
    // The text is built by hand so the keys keep this order and each parameter sits on its own
    // line; QJsonObject would sort the keys.
    QString text;
    text += QStringLiteral("{\n");
    text += QStringLiteral("  \"format\": %1,\n").arg(jsonString(QString::fromLatin1(FormatName)));
    text += QStringLiteral("  \"version\": %1,\n").arg(FormatVersion);
    text += QStringLiteral("  \"deviceMode\": %1,\n").arg(deviceMode);
    text += QStringLiteral("  \"layout\": %1,\n").arg(jsonString(layoutName(deviceMode)));
    text += QStringLiteral("  \"applicationIdentifier\": %1,\n").arg(jsonString(hexText(applicationId)));
    text += QStringLiteral("  \"firmwareVersion\": %1,\n").arg(jsonString(firmwareVersion));
    text += QStringLiteral("  \"parameters\": [\n");
    for (int i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters.at(i);
        // Strings go through jsonString for quoting, numbers are written as plain integers, and
        // the last entry gets no trailing comma.
        text += QStringLiteral("    {\"name\": %1, \"address\": %2, \"width\": %3, \"value\": %4}%5\n")
                    .arg(jsonString(p.name), jsonString(hexText(p.address)))
                    .arg(p.width)
                    .arg(p.value)
                    .arg(i + 1 < parameters.size() ? QStringLiteral(",") : QString());
    }
    text += QStringLiteral("  ]\n}\n");
    return text.toUtf8();
}

bool ParameterProfile::fromJson(const QByteArray& json, ParameterProfile& profile, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull() || !document.isObject()) {
        error = QStringLiteral("The file is not a parameter profile (%1).")
                    .arg(document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON object"));
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(FormatName)) {
        error = QStringLiteral("The file is not a parameter profile.");
        return false;
    }
    // A missing version, or one that is not a number, reads as -1 and fails the check; the message
    // then shows the raw value, which is empty when the key is missing.
    const int version = root.value(QStringLiteral("version")).toInt(-1);
    if (version != FormatVersion) {
        error = QStringLiteral("Unknown profile format version %1 (this utility reads version %2).")
                    .arg(root.value(QStringLiteral("version")).toVariant().toString())
                    .arg(FormatVersion);
        return false;
    }
    // On every error the caller's profile is left as it was, because only the final assignment
    // writes it.
    ParameterProfile result;
    result.deviceMode = root.value(QStringLiteral("deviceMode")).toInt(-1);
    if (result.deviceMode < 0 || result.deviceMode >= R::DeviceModeCount) {
        error = QStringLiteral("The profile names no valid device mode.");
        return false;
    }
    const QString layout = root.value(QStringLiteral("layout")).toString();
    // The stored layout must equal layoutName of the stored mode, which checks the file against
    // itself.
    if (layout != layoutName(result.deviceMode)) {
        error = QStringLiteral("The profile's layout %1 does not belong to device mode %2 (layout %3).")
                    .arg(layout.isEmpty() ? QStringLiteral("(none)") : layout)
                    .arg(result.deviceMode)
                    .arg(layoutName(result.deviceMode));
        return false;
    }
    bool ok = false;
    // Files written before the key took the command-line tool's name hold
    // "applicationId".
    const QString identifierKey = root.contains(QStringLiteral("applicationIdentifier"))
        ? QStringLiteral("applicationIdentifier")
        : QStringLiteral("applicationId");
    // Reads the hex text that hexText writes, "0x" included. A missing key gives empty text and
    // fails, and a value above 0xFFFF is refused rather than truncated.
    const uint identifier = root.value(identifierKey).toString().toUInt(&ok, 16);
    result.applicationId = quint16(identifier);
    if (!ok || identifier > 0xFFFF) {
        error = QStringLiteral("The profile's application identifier is not a hexadecimal number.");
        return false;
    }
    result.firmwareVersion = root.value(QStringLiteral("firmwareVersion")).toString();

    // Every parameter the map has for the mode, each once, agreeing with it.
    QVector<Parameter> expected = parametersOf(result.deviceMode);
    QMap<quint8, int> indexOfAddress;
    for (int i = 0; i < expected.size(); ++i)
        indexOfAddress.insert(expected.at(i).address, i);
    QVector<bool> seen(expected.size(), false);
    const QJsonValue list = root.value(QStringLiteral("parameters"));
    if (!list.isArray()) {
        error = QStringLiteral("The profile holds no parameter list.");
        return false;
    }
    for (const QJsonValue& item : list.toArray()) {
        const QJsonObject object = item.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        const QString addressText = object.value(QStringLiteral("address")).toString();
        // Addresses are matched by number, so "0x0A" and "0xa" name the same register; the name
        // and width must still match the map.
        const uint address = addressText.toUInt(&ok, 16);
        // The value and width must be JSON numbers; a quoted number counts as incomplete.
        if (!item.isObject() || name.isEmpty() || !ok || address > 0xFF
            || !object.value(QStringLiteral("value")).isDouble() || !object.value(QStringLiteral("width")).isDouble()) {
            error = QStringLiteral("A parameter entry of the profile is incomplete.");
            return false;
        }
        const auto at = indexOfAddress.constFind(quint8(address));
        if (at == indexOfAddress.constEnd()) {
            error = QStringLiteral("Parameter \"%1\" at %2 is not in the register map of device mode %3.")
                        .arg(name, addressText)
                        .arg(result.deviceMode);
            return false;
        }
        Parameter parameter = expected.at(*at);
        if (parameter.name != name || parameter.width != object.value(QStringLiteral("width")).toInt()) {
            error = QStringLiteral("Parameter \"%1\" at %2 disagrees with the register map, which has \"%3\" there.")
                        .arg(name, addressText, parameter.name);
            return false;
        }
        if (seen.at(*at)) {
            error = QStringLiteral("Parameter \"%1\" appears twice in the profile.").arg(name);
            return false;
        }
        // Whatever the registers can hold is kept as it is, even outside the
        // panels' ranges: the file holds what the controller reported (a
        // fresh controller's zero channel counts, device mode 2's registers
        // under the common names). Loading refuses to write such a value.
        const double value = object.value(QStringLiteral("value")).toDouble();
        // For example, width 1 allows 0 to 255 and width 2 allows 0 to 65535.
        const int registerMaximum = (1 << (8 * parameter.width)) - 1;
        // Wholeness is checked before range, so 1.5 is reported as not a whole number even though
        // it lies inside the range.
        if (value != std::floor(value)) {
            error = QStringLiteral("Parameter \"%1\": %2 is not a whole number.").arg(name).arg(value);
            return false;
        }
        if (value < 0 || value > registerMaximum) {
            // Written out whole, as the file has it (not as 1e+08).
            error = QStringLiteral("Parameter \"%1\": %2 is outside its range %3 to %4.")
                        .arg(name, QString::number(value, 'f', 0))
                        .arg(0)
                        .arg(registerMaximum);
            return false;
        }
        parameter.value = int(value);
        expected[*at] = parameter;
        seen[*at] = true;
    }
    // Every expected parameter must appear; the first one missing in map order is named.
    for (int i = 0; i < expected.size(); ++i) {
        if (!seen.at(i)) {
            error = QStringLiteral("The profile lacks parameter \"%1\" (%2).")
                        .arg(expected.at(i).name, hexAddress(expected.at(i).address));
            return false;
        }
    }
    result.parameters = expected;
    profile = result;
    return true;
}

QString ParameterProfile::mismatchWith(int controllerDeviceMode) const
{
    // Only the device mode is compared here; identification differences come from
    // identityDifference.
    if (controllerDeviceMode == deviceMode)
        return QString();
    return QStringLiteral("The profile is for device mode %1 (layout %2); the controller is in device mode %3 "
                          "(layout %4).")
        .arg(deviceMode)
        .arg(layoutName(deviceMode))
        .arg(controllerDeviceMode)
        .arg(layoutName(controllerDeviceMode));
}

QString ParameterProfile::identityDifference(quint16 controllerApplicationId,
                                            const QString& controllerFirmwareVersion) const
{
    QStringList parts;
    // When both differ, both are listed, joined by a comma.
    if (controllerApplicationId != applicationId)
        parts << QStringLiteral("application identifier %1 (profile %2)")
                     .arg(hexText(controllerApplicationId), hexText(applicationId));
    if (controllerFirmwareVersion != firmwareVersion)
        parts << QStringLiteral("firmware version %1 (profile %2)").arg(controllerFirmwareVersion, firmwareVersion);
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("The controller's identification differs from the profile's: %1")
        .arg(parts.join(QStringLiteral(", ")));
}

QString ParameterProfile::hexText(uint value)
{
    // Lower-case hex with no padding: 10 gives 0xa and 0x1F gives 0x1f.
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

bool ParameterProfile::isSensorPin(int value)
{
    // For example, 30 is refused and 29 is accepted.
    return value == 0 || value == 1 || value == 2 || (value >= 10 && value <= 29) || value == 40;
}

bool ParameterProfile::appliedByConfigure(const Parameter& parameter)
{
    return parameter.address == R::NumberOfXChannels || parameter.address == R::NumberOfYChannels
        || (parameter.address >= R::PinMapFirst && parameter.address <= R::PinMapLast);
}

QString ParameterProfile::writeRefusal(const Parameter& parameter)
{
    // Pin-map rows are judged against the pin list rather than their minimum and maximum; every
    // other parameter is judged by the entry's range, inclusive at both ends.
    if (parameter.address >= R::PinMapFirst && parameter.address <= R::PinMapLast && parameter.width == 1) {
        if (isSensorPin(parameter.value))
            return QString();
        return QStringLiteral("%1: %2 is not a sensor pin the sensor panel offers (0, 1, 2, 10 to 29, 40)")
            .arg(parameter.name)
            .arg(parameter.value);
    }
    if (parameter.value >= parameter.minimum && parameter.value <= parameter.maximum)
        return QString();
    return QStringLiteral("%1: %2 is outside its range %3 to %4")
        .arg(parameter.name)
        .arg(parameter.value)
        .arg(parameter.minimum)
        .arg(parameter.maximum);
}

QVector<ParameterProfile::Difference> ParameterProfile::inWriteOrder(QVector<Difference> differences,
                                                                     int deviceMode)
{
    QVector<quint8> order;
    // An address ranks by its first position in touch, gesture, channel-count and then pin-map
    // order, and addresses named nowhere go last. stable_sort keeps the incoming order among equal
    // ranks, so unranked differences stay as they were listed.
    for (const R::WriteStep& step : R::touchWrites(deviceMode) + R::gestureWrites(deviceMode)
             + R::channelCountWrites())
        order << step.address;
    for (int address = R::PinMapFirst; address <= R::PinMapLast; ++address)
        order << quint8(address);
    const auto rank = [&order](const Difference& difference) {
        const int at = order.indexOf(difference.parameter.address);
        return at < 0 ? order.size() : at;
    };
    std::stable_sort(differences.begin(), differences.end(),
                     [&rank](const Difference& a, const Difference& b) { return rank(a) < rank(b); });
    return differences;
}

QVector<ParameterProfile::Difference> ParameterProfile::differencesFrom(const QMap<quint8, quint8>& registers) const
{
    QVector<Difference> result;
    for (const Parameter& parameter : parameters) {
        // A byte missing from registers reads as 0, so it counts as a difference unless the
        // profile's value is 0 too.
        const int current = valueOf(parameter, registers);
        if (current != parameter.value)
            result.append({parameter, current});
    }
    return result;
}

bool ParameterProfile::readController(ApplicationInterface& appInterface, QMap<quint8, quint8>& registers)
{
    for (const R::Block& block : R::guiRegisterBlocks(appInterface.deviceMode())) {
        QByteArray answer;
        // Byte 3 of the answer is taken as the start address of the returned data, which begins at
        // byte 4. For example, byte 3 = 0x40 followed by six bytes fills 0x40 to 0x45. registers
        // is filled in place and never cleared, so after a failure the blocks read before it stay
        // in it.
        if (!appInterface.readRegisters(block.start, block.count, answer) || answer.size() < 4)
            return false;
        const quint8 start = quint8(answer.at(3));
        for (int i = 4; i < answer.size(); ++i)
            registers.insert(quint8(start + i - 4), quint8(answer.at(i)));
    }
    return true;
}

bool ParameterProfile::fromController(ApplicationInterface& appInterface, ParameterProfile& profile, QString& error)
{
    if (!appInterface.isConnected()) {
        error = QStringLiteral("The communication port is closed.");
        return false;
    }
    QByteArray identification;
    // Bytes 4 and 5 give the firmware version as major.minor in decimal, and bytes 6 and 7 give
    // the identifier high byte first. For example, 01 0A 12 34 gives "1.10" and 0x1234.
    if (!appInterface.requestFirmwareInformation(identification) || identification.size() < 8) {
        error = QStringLiteral("The controller did not answer the firmware information request.");
        return false;
    }
    ParameterProfile result;
    result.deviceMode = appInterface.deviceMode();
    result.firmwareVersion = QStringLiteral("%1.%2").arg(quint8(identification.at(4))).arg(quint8(identification.at(5)));
    result.applicationId = quint16((quint8(identification.at(6)) << 8) | quint8(identification.at(7)));
    result.parameters = parametersOf(result.deviceMode);
    QMap<quint8, quint8> registers;
    QString missing;
    // The parameters are set from the map before the read, so fillFrom can name the first one the
    // controller did not report.
    if (!readController(appInterface, registers)) {
        error = QStringLiteral("The controller did not answer a register read.");
        return false;
    }
    if (!result.fillFrom(registers, &missing)) {
        error = QStringLiteral("The controller did not report register %1.").arg(missing);
        return false;
    }
    profile = result;
    return true;
}

// The register as the transactionID in the touch and gesture panels, the
// sensor panel's own transactionIDs for the channel counts and the pin map.
bool ParameterProfile::writeParameter(ApplicationInterface& appInterface, const Parameter& parameter,
                                      const std::function<void(quint8 address, int bytes, bool ok)>& written)
{
    quint8 transaction = parameter.address;
    if (parameter.address == RegisterMap::NumberOfXChannels || parameter.address == RegisterMap::NumberOfYChannels)
        transaction = RegisterMap::ChannelCountTransaction;
    else if (parameter.address >= RegisterMap::PinMapFirst && parameter.address <= RegisterMap::PinMapLast)
        transaction = RegisterMap::PinMapTransaction;
    // The gesture panel of layout C sends its mask whole: a controller that
    // took one byte of it alone would run with half of an old mask.
    bool wholeWrite = false;
    // wholeWrite is set by the last gesture step at this address that writes both bytes, and only
    // for a two-byte parameter.
    for (const RegisterMap::WriteStep& step : RegisterMap::gestureWrites(appInterface.deviceMode())) {
        if (step.address == parameter.address && step.part == RegisterMap::WritePart::BothBytes)
            wholeWrite = parameter.width == 2;
    }
    if (wholeWrite) {
        QByteArray bytes;
        // Low byte first, the same byte order valueOf reads.
        bytes.append(char(parameter.value & 0xFF));
        bytes.append(char((parameter.value >> 8) & 0xFF));
        const bool ok = appInterface.writeRegisters(parameter.address, bytes, transaction);
        if (written)
            written(parameter.address, 2, ok);
        return ok;
    }
    bool all = true;
    for (int i = 0; i < parameter.width; ++i) {
        const quint8 address = quint8(parameter.address + i);
        // Only the first byte uses the panel's transaction; later bytes use their own address.
        // Every byte is tried even after a failure, and the result is false if any write failed.
        const bool ok = appInterface.writeRegister(address, quint8(parameter.value >> (8 * i)),
                                                   i == 0 ? transaction : address);
        if (written)
            written(address, 1, ok);
        all = all && ok;
    }
    return all;
}
