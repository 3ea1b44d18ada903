/*
 * Moves parameter profiles between JSON files and the controller through the ApplicationInterface,
 * behind three actions that are enabled only while the link is open. Save reads the controller
 * into a profile and writes the file whole; compare and load both read a chosen file, refuse it if
 * it does not match the device mode, then read the controller and show a ProfileComparisonDialog.
 * Load also refuses unsendable values before writing anything, writes the differences in write
 * order, rereads the controller to name what was not taken, and offers to store to flash. Every
 * failure goes to transactionMessageSignal and to a critical message box. File choosing and
 * parameter writing go through the chooseFile and writeParameter function members set in the
 * constructor.
 */
#include "app/profileactions.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "app/profilecomparisondialog.h"
#include "config/registermap.h"
#include "protocol/applicationinterface.h"
#include "protocol/wholefilewriter.h"

namespace {
// The first filter is the one the dialogs start with, so only *.json files are listed unless the
// user picks the second.
const QString ProfileFilter = QStringLiteral("Parameter profiles (*.json);;All files (*)");
}

ProfileActions::ProfileActions(ApplicationInterface& applicationInterface, QWidget* window)
    : QObject(window)
    , appInterface(applicationInterface)
    , window(window)
{
    save = new QAction(QStringLiteral("Save Profile…"), this);
    save->setObjectName(QStringLiteral("actionSave_Profile"));
    compare = new QAction(QStringLiteral("Compare With Controller…"), this);
    compare->setObjectName(QStringLiteral("actionCompare_Profile"));
    load = new QAction(QStringLiteral("Load Profile…"), this);
    load->setObjectName(QStringLiteral("actionLoad_Profile"));
    connect(save, &QAction::triggered, this, &ProfileActions::saveProfile);
    connect(compare, &QAction::triggered, this, &ProfileActions::compareWithController);
    connect(load, &QAction::triggered, this, &ProfileActions::loadProfile);
    // The actions start disabled and stay so until setLinkOpen(true) is called.
    setLinkOpen(false);

    // chooseFile(false) picks an existing file to read, and chooseFile(true) picks a save path;
    // both return an empty string on cancel, which every caller takes as a quiet stop.
    chooseFile = [this](bool forSaving) {
        if (!forSaving)
            return QFileDialog::getOpenFileName(this->window, QStringLiteral("Open Profile"), QString(),
                                                ProfileFilter);
        // The suffix given in the dialog, so that it asks before replacing
        // the file that will be written.
        QFileDialog dialog(this->window, QStringLiteral("Save Profile"), QString(), ProfileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        // selectedFiles() is checked for emptiness before first() is taken from it.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    // loadProfile writes only through writeParameter, which defaults to defaultWrite.
    writeParameter = [this](const ParameterProfile::Parameter& parameter) { return defaultWrite(parameter); };
}

void ProfileActions::setLinkOpen(bool open)
{
    // All three actions are switched together.
    for (QAction* action : {save, compare, load})
        action->setEnabled(open);
}

void ProfileActions::fail(const QString& message)
{
    // The message is logged before the modal box opens, so the log already holds it while the box
    // waits.
    emit transactionMessageSignal(message);
    QMessageBox::critical(window, QStringLiteral("Error"), message, QMessageBox::Ok);
}

bool ProfileActions::readController(QMap<quint8, quint8>& registers)
{
    if (ParameterProfile::readController(appInterface, registers))
        return true;
    fail(QStringLiteral("Unable to read the controller's parameters."));
    return false;
}

bool ProfileActions::readProfileFile(ParameterProfile& profile, QString& path)
{
    // A cancelled dialog returns false without any message, unlike the failures below.
    path = chooseFile(false);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Unable to open %1: %2").arg(path, file.errorString()));
        return false;
    }
    QString error;
    if (!ParameterProfile::fromJson(file.readAll(), profile, error)) {
        fail(error);
        return false;
    }
    // An empty mismatch text means the profile fits the current device mode.
    const QString mismatch = profile.mismatchWith(appInterface.deviceMode());
    if (!mismatch.isEmpty()) {
        fail(mismatch);
        return false;
    }
    return true;
}

// Reads the controller, not the panels, whose controls may hold edits that
// were never written.
void ProfileActions::saveProfile()
{
    ParameterProfile profile;
    QString error;
    // The controller is read before a path is asked for, so a failed read never opens the dialog.
    if (!ParameterProfile::fromController(appInterface, profile, error)) {
        fail(error);
        return;
    }
    QString path = chooseFile(true);
    if (path.isEmpty())
        return;
    // Compare and Load show *.json files: a profile saved without the
    // suffix would be hidden from them.
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += QLatin1String(".json");
    QString reason;
    if (!WholeFileWriter::write(path, profile.toJson(), reason)) {
        fail(QStringLiteral("Unable to save %1: %2").arg(path, reason));
        return;
    }
    emit transactionMessageSignal(
        QStringLiteral("Saved %1 parameters to %2").arg(profile.parameters.size()).arg(path));
}

void ProfileActions::compareWithController()
{
    ParameterProfile profile;
    QString path;
    QMap<quint8, quint8> registers;
    // Short-circuit: the controller is not read when the file cannot be used.
    if (!readProfileFile(profile, path) || !readController(registers))
        return;
    ProfileComparisonDialog dialog(profile, registers, ProfileComparisonDialog::Purpose::Compare, path, window);
    QByteArray identification;
    // At least 8 bytes are needed: bytes 6 and 7 form a 16-bit number, high byte first, and bytes
    // 4 and 5 form a dotted pair. For example, bytes 4 to 7 of 2, 3, 0x01, 0x02 pass 258 and "2.3"
    // to identityDifference.
    if (appInterface.requestFirmwareInformation(identification) && identification.size() >= 8) {
        // Said, not refused: a firmware update keeps the device mode's
        // registers, so the parameters still compare.
        const QString identity = profile.identityDifference(
            quint16((quint8(identification.at(6)) << 8) | quint8(identification.at(7))),
            QStringLiteral("%1.%2").arg(quint8(identification.at(4))).arg(quint8(identification.at(5))));
        if (!identity.isEmpty())
            emit transactionMessageSignal(identity);
    }
    // The singular wording is used only when exactly one row differs.
    emit transactionMessageSignal(
        (dialog.differingRows() == 1 ? QStringLiteral("%1 parameter differs from %2")
                                     : QStringLiteral("%1 parameters differ from %2"))
            .arg(dialog.differingRows())
            .arg(path));
    dialog.exec();
}

void ProfileActions::loadProfile()
{
    ParameterProfile profile;
    QString path;
    QMap<quint8, quint8> registers;
    if (!readProfileFile(profile, path) || !readController(registers))
        return;
    // The differences are put in the order the device mode needs for writing.
    const QVector<ParameterProfile::Difference> differences =
        ParameterProfile::inWriteOrder(profile.differencesFrom(registers), appInterface.deviceMode());
    // A value no panel could send (a fresh controller's zero channel count,
    // a hand-edited pin) is refused before anything is written.
    QStringList unsendable;
    for (const ParameterProfile::Difference& difference : differences) {
        const QString refusal = ParameterProfile::writeRefusal(difference.parameter);
        // Only writable parameters are checked here; parameters the utility does not write are
        // reported after the dialog instead.
        if (difference.parameter.writable && !refusal.isEmpty())
            unsendable << refusal;
    }
    if (!unsendable.isEmpty()) {
        fail(QStringLiteral("%1 is not loaded, nothing was written: %2")
                 .arg(path, unsendable.join(QStringLiteral("; "))));
        return;
    }
    ProfileComparisonDialog dialog(profile, registers, ProfileComparisonDialog::Purpose::Load, path, window);
    // With nothing to write, the dialog is still shown so the match can be seen, and its result is
    // ignored.
    if (differences.isEmpty()) {
        emit transactionMessageSignal(QStringLiteral("The controller already holds %1").arg(path));
        dialog.exec();
        return;
    }
    // Rejecting the dialog writes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;

    bool configureNeeded = false;
    for (const ParameterProfile::Difference& difference : differences) {
        if (!difference.parameter.writable) {
            emit transactionMessageSignal(
                QStringLiteral("%1 is not written by the utility; left at %2")
                    .arg(difference.parameter.name)
                    .arg(difference.controllerValue));
            continue;
        }
        // The write's result is not used; the reread below decides what the controller took.
        writeParameter(difference.parameter);
        // Once any applied-by-Configure parameter is written, the flag stays set for the rest of
        // the loop.
        configureNeeded = configureNeeded || ParameterProfile::appliedByConfigure(difference.parameter);
    }
    if (configureNeeded) {
        emit transactionMessageSignal(
            QStringLiteral("The channel counts and pin map take effect with Configure Controller."));
        emit highlightConfigureControllerSignal();
    }

    // What the controller holds now decides; a parameter it did not take is
    // named.
    registers.clear();
    // The map is cleared so that no old value can survive into the reread.
    if (!readController(registers))
        return;
    QStringList refused;
    QStringList unwritten;
    // Each difference still left is sorted by whether the utility writes it; for example, a
    // writable value of 5 that reads back as 3 becomes "name (3 instead of 5)" in refused.
    for (const ParameterProfile::Difference& left : profile.differencesFrom(registers)) {
        (left.parameter.writable ? refused : unwritten) << QStringLiteral("%1 (%2 instead of %3)")
                                                               .arg(left.parameter.name)
                                                               .arg(left.controllerValue)
                                                               .arg(left.parameter.value);
    }
    // When any writable parameter was refused, only that failure is reported, and the unwritten
    // list is not shown.
    if (!refused.isEmpty()) {
        fail(QStringLiteral("The controller did not take: %1").arg(refused.join(QStringLiteral(", "))));
        return;
    }
    // What the utility does not write still differs: the controller does
    // not hold the profile, and storing is not offered.
    if (!unwritten.isEmpty()) {
        fail(QStringLiteral("%1 is not loaded: the controller still differs in %2")
                 .arg(path, unwritten.join(QStringLiteral(", "))));
        return;
    }
    emit transactionMessageSignal(QStringLiteral("Loaded %1").arg(path));
    // No is the default button, so storing needs an explicit Yes.
    if (QMessageBox::question(window, QStringLiteral("Load Profile"),
                              QStringLiteral("The profile is loaded. Store the parameters to flash?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes) {
        // A false return is reported as an unknown status rather than as a failure.
        if (appInterface.sendControllerCommand(ApplicationInterface::ControllerCommand::StoreToFlash))
            emit transactionMessageSignal(QStringLiteral("Stored parameters to flash."));
        else
            emit transactionMessageSignal(QStringLiteral("Unknown status of storing parameters to flash. "));
    }
}

// A parameter written as the settings panels write it, each register logged.
bool ProfileActions::defaultWrite(const ParameterProfile::Parameter& parameter)
{
    // The callback runs for each register written; the address is printed in hex without padding,
    // so a 2-byte success at address 31 logs "Wrote 2 byte to address 0x1f".
    return ParameterProfile::writeParameter(appInterface, parameter, [this](quint8 address, int bytes, bool ok) {
        // The gesture panel's own wording for its two-byte write ("Wrote 2 byte").
        emit transactionMessageSignal((ok ? QStringLiteral("Wrote %1 byte to address 0x%2")
                                          : QStringLiteral("Failed to write %1 byte to address 0x%2"))
                                          .arg(bytes)
                                          .arg(address, 0, 16));
    });
}
