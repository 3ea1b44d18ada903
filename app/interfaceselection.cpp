/*
 * A dialog that lets the user choose between a serial port and the USB/I2C bridge, keeps serial
 * choices in conf.ini, and returns the choice as a link kind and serial settings. Construction
 * fills the parameter boxes and the port list, restores the stored port and parameters, and starts
 * a timer that keeps the bridge presence line current. Apply copies the boxes into the serial
 * settings, saves them when the serial radio is checked, and accepts the dialog. modalChooser
 * wraps this into a function that runs the dialog modally and returns the result once it closes.
 */
#include "app/interfaceselection.h"

#include "ui_interfaceselection.h"

#include "app/bridgepresence.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(appLog, "padscope.app")
}

namespace {

// Keys under the System.Setting group of conf.ini, shared by loadConfiguration and
// saveConfiguration.
const char *const ComportKey = "System.Setting/comport";
const char *const BaudKey = "System.Setting/baud";
const char *const BitsKey = "System.Setting/bits";
const char *const ParityKey = "System.Setting/parity";
const char *const StopBitsKey = "System.Setting/stopbits";
const char *const FlowControlKey = "System.Setting/flowcontrol";

// conf.ini marks a missing key with this default rather than an empty string,
// so that an empty stored port name is still told apart from no entry at all.
const QString AbsentValue = QStringLiteral("r");

// Qt's per-application writable configuration folder, or a fixed folder under the home directory
// when Qt reports none.
QString userConfigurationDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!location.isEmpty())
        return location;
    return QDir::homePath() + QStringLiteral("/.config/padscope");
}

// An absolute path that leads (through links, too) to a character device:
// the only kind of file a serial port can be.
bool isSerialDevicePath(const QString &path)
{
#ifdef Q_OS_UNIX
    // A bare port name is refused before stat is called, so only paths are probed.
    if (!QDir::isAbsolutePath(path))
        return false;
    // stat follows symbolic links, so a link to a terminal counts as the terminal itself.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
#else
    // On other systems no path is accepted, so a port name in conf.ini that the system does not
    // list is never added.
    Q_UNUSED(path)
    return false;
#endif
}

bool readSetting(const QSettings &settings, const char *key, QString &value)
{
    // The sentinel comes back only for a missing key, so a stored empty string still returns true;
    // a stored value equal to the sentinel reads as absent too.
    value = settings.value(QLatin1String(key), AbsentValue).toString();
    return value != AbsentValue;
}

} // namespace

// The conf.ini location and the current list of serial ports are both worked out when the dialog
// is built.
InterfaceSelection::InterfaceSelection(QWidget *parent)
    : InterfaceSelection(configurationFilePathFor(QCoreApplication::applicationDirPath(),
                                                  userConfigurationDirectory()),
                         availablePortEntries(), parent)
{
}

// Takes the file path and port entries as given, so a caller can supply both without the system's
// own.
InterfaceSelection::InterfaceSelection(const QString &configurationFilePath,
                                       const QList<QStringList> &portEntries, QWidget *parent)
    : QDialog(parent)
    , configurationFilePathValue(configurationFilePath)
    , ui(new Ui::InterfaceSelection)
{
    setUp(portEntries);
}

InterfaceSelection::LinkChooser InterfaceSelection::modalChooser(const QString &settingsFilePath)
{
    // The path is captured by value; an empty one selects the default constructor and its conf.ini
    // location.
    return [settingsFilePath](QWidget *parent) {
        // unique_ptr deletes the dialog when the function returns, after the choice has been
        // copied out.
        std::unique_ptr<InterfaceSelection> dialog(
            settingsFilePath.isEmpty()
                ? new InterfaceSelection(parent)
                : new InterfaceSelection(settingsFilePath, availablePortEntries(), parent));
        dialog->setModal(true);
        // The result of exec is not looked at, so a dialog closed without Apply yields whatever
        // linkKind and serialSettings held before any Apply.
        dialog->exec();
        LinkChoice choice;
        choice.linkKind = dialog->linkKind();
        choice.serialSettings = dialog->serialSettings();
        return choice;
    };
}

InterfaceSelection::~InterfaceSelection()
{
    delete ui;
}

// Example: a writable build folder gets its own conf.ini beside the program; a read-only install
// folder falls back to conf.ini in the user configuration folder, which may not exist yet.
QString InterfaceSelection::configurationFilePathFor(const QString &applicationDirectory,
                                                     const QString &userConfigurationDirectory)
{
    // An installed program usually sits in a folder the user cannot write;
    // the serial choice would then be lost silently on every Apply.
    if (isWritableDirectory(applicationDirectory))
        return QDir(applicationDirectory).filePath(QStringLiteral("conf.ini"));
    return QDir(userConfigurationDirectory).filePath(QStringLiteral("conf.ini"));
}

bool InterfaceSelection::isWritableDirectory(const QString &directory)
{
    // Permission bits say nothing for root or on read-only mounts: only an
    // actual file creation tells whether conf.ini could be written here.
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        return false;
    // QTemporaryFile removes the probe when it goes out of scope, so the test leaves nothing
    // behind.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".padscope-write-probe-XXXXXX")));
    return probe.open();
}

QStringList InterfaceSelection::portEntry(const QSerialPortInfo &info)
{
    // An identifier of 0 is shown as an empty field; others become lowercase hex without a prefix,
    // e.g. 0x12AB gives 12ab.
    const QString vendor = info.vendorIdentifier() != 0
        ? QString::number(info.vendorIdentifier(), 16) : QString();
    const QString product = info.productIdentifier() != 0
        ? QString::number(info.productIdentifier(), 16) : QString();
    // The field order is fixed: the combo shows field 0, showPortInfo reads fields 1 to 6, and
    // loadConfiguration builds its extra entry the same way.
    return QStringList{info.portName(), info.description(), info.manufacturer(),
                       info.serialNumber(), info.systemLocation(), vendor, product};
}

QList<QStringList> InterfaceSelection::availablePortEntries()
{
    QList<QStringList> entries;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        entries.append(portEntry(info));
    return entries;
}

void InterfaceSelection::setUp(const QList<QStringList> &portEntries)
{
    // Must come first: every later step uses the widgets it creates.
    ui->setupUi(this);
    fillParameterBoxes();

    // Each item's data carries its whole entry, so showPortInfo can read the details by index.
    ui->serialPortInfoListBox->clear();
    for (const QStringList &entry : portEntries)
        ui->serialPortInfoListBox->addItem(entry.value(0), entry);

    // With no ports the entry read is empty and every detail label shows N/A.
    showPortInfo(0);
    loadConfiguration();
    // The restore may have selected another port than the first one; its
    // details must be the ones on show.
    showPortInfo(ui->serialPortInfoListBox->currentIndex());

    // The serial port is the default choice; a new user with a bridge
    // plugged in learns here that the bridge is the one to choose.
    refreshBridgePresence();
    // Each tick runs one more HID enumeration, so a bridge plugged in or pulled out shows up while
    // the dialog is open.
    bridgePresenceTimer.setInterval(BridgePresenceRefreshMs);
    connect(&bridgePresenceTimer, &QTimer::timeout, this, &InterfaceSelection::refreshBridgePresence);
    bridgePresenceTimer.start();

    // Connected after the restore, so the selection change made by loadConfiguration reaches
    // showPortInfo only through the explicit call above.
    connect(ui->ApplyBut, &QPushButton::clicked, this, &InterfaceSelection::ApplyButClicked);
    connect(ui->serialPortInfoListBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &InterfaceSelection::showPortInfo);
}

void InterfaceSelection::fillParameterBoxes()
{
    // Item data holds the QSerialPort value that ApplyButClicked reads; loadConfiguration matches
    // stored baud and data bits against the item text.
    ui->baudRateBox->addItem(QStringLiteral("9600"), QSerialPort::Baud9600);
    ui->baudRateBox->addItem(QStringLiteral("19200"), QSerialPort::Baud19200);
    ui->baudRateBox->addItem(QStringLiteral("38400"), QSerialPort::Baud38400);
    ui->baudRateBox->addItem(QStringLiteral("57600"), QSerialPort::Baud57600);
    ui->baudRateBox->addItem(QStringLiteral("115200"), QSerialPort::Baud115200);
    // Default 115200 baud.
    ui->baudRateBox->setCurrentIndex(4);

    ui->dataBitsBox->addItem(QStringLiteral("5"), QSerialPort::Data5);
    ui->dataBitsBox->addItem(QStringLiteral("6"), QSerialPort::Data6);
    ui->dataBitsBox->addItem(QStringLiteral("7"), QSerialPort::Data7);
    ui->dataBitsBox->addItem(QStringLiteral("8"), QSerialPort::Data8);
    // Default 8 data bits.
    ui->dataBitsBox->setCurrentIndex(3);

    ui->parityBox->addItem(tr("None"), QSerialPort::NoParity);
    ui->parityBox->addItem(tr("Even"), QSerialPort::EvenParity);
    ui->parityBox->addItem(tr("Odd"), QSerialPort::OddParity);
    ui->parityBox->setCurrentIndex(0);

    ui->stopBitsBox->addItem(QStringLiteral("1"), QSerialPort::OneStop);
    ui->stopBitsBox->addItem(tr("1.5"), QSerialPort::OneAndHalfStop);
    ui->stopBitsBox->addItem(QStringLiteral("2"), QSerialPort::TwoStop);
    ui->stopBitsBox->setCurrentIndex(0);

    ui->flowControlBox->addItem(tr("None"), QSerialPort::NoFlowControl);
    ui->flowControlBox->addItem(tr("RTS/CTS"), QSerialPort::HardwareControl);
    ui->flowControlBox->addItem(tr("XON/XOFF"), QSerialPort::SoftwareControl);
    ui->flowControlBox->setCurrentIndex(0);
}

void InterfaceSelection::showPortInfo(int index)
{
    // currentIndexChanged reports -1 when the list is cleared; there is no entry to show then.
    if (index == -1)
        return;

    // value(i, fallback) gives N/A for any field the entry lacks.
    const QStringList list = ui->serialPortInfoListBox->itemData(index).toStringList();
    const QString notAvailable = tr("N/A");
    ui->descriptionLabel->setText(tr("Description: %1").arg(list.value(1, notAvailable)));
    ui->manufacturerLabel->setText(tr("Manufacturer: %1").arg(list.value(2, notAvailable)));
    ui->serialNumberLabel->setText(tr("Serial number: %1").arg(list.value(3, notAvailable)));
    ui->locationLabel->setText(tr("Location: %1").arg(list.value(4, notAvailable)));
    ui->vidLabel->setText(tr("Vendor Identifier: %1").arg(list.value(5, notAvailable)));
    ui->pidLabel->setText(tr("Product Identifier: %1").arg(list.value(6, notAvailable)));
}

void InterfaceSelection::refreshBridgePresence()
{
    const BridgePresence::Bridge bridge = BridgePresence::find();
    const QString text = bridge.present() ? tr("USB/I2C Bridge present: %1").arg(bridge.productName)
                                          : tr("No USB/I2C Bridge is plugged in");
    // The label is updated only when the text changes, not on every tick.
    if (ui->bridgePresenceLabel->text() != text)
        ui->bridgePresenceLabel->setText(text);
    // The tool tip shows the device path, and is empty when no bridge is present.
    ui->bridgePresenceLabel->setToolTip(bridge.present() ? bridge.path : QString());
}

void InterfaceSelection::loadConfiguration()
{
    // A missing file is seeded with a default port entry and the built-in defaults stay this time;
    // the next run reads the seeded file.
    if (!QFileInfo::exists(configurationFilePathValue)) {
        ui->warningInterfaceSelect->setText(QString());
        // The user's configuration folder may not exist yet on a first run.
        QDir().mkpath(QFileInfo(configurationFilePathValue).absolutePath());
        QFile file(configurationFilePathValue);
        // Append on a file just found missing creates it.
        if (file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Append))
            file.write("[System.Setting]\ncomport=COM1\n");
        else
            qCDebug(appLog) << "Could not create" << configurationFilePathValue << file.errorString();
        qCDebug(appLog) << "Config file NOT found";
        return;
    }

    QSettings settings(configurationFilePathValue, QSettings::IniFormat);
    QString portName;
    // With no stored port nothing is restored, so every parameter keeps its default.
    if (!readSetting(settings, ComportKey, portName))
        return;

    QComboBox *ports = ui->serialPortInfoListBox;
    // Exact, case-sensitive match against the listed port names.
    int portIndex = ports->findText(portName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (portIndex < 0 && isSerialDevicePath(portName)) {
        // The system lists only its own serial ports. A terminal it does not
        // list (a pseudo-terminal such as the simulated kit's, or a stable
        // link to an adapter) is offered when conf.ini names it by its path
        // and it is there now.
        ports->addItem(portName, QStringList{portName, tr("Serial device named in conf.ini"), QString(), QString(),
                                             QFileInfo(portName).canonicalFilePath(), QString(), QString()});
        // The added entry is last; its location field holds the canonical path the name leads to.
        portIndex = ports->count() - 1;
    }
    // A stored port that is neither listed nor a device present now ends the restore, leaving the
    // defaults and no auto-load note.
    if (portIndex < 0) {
        ui->warningInterfaceSelect->setText(QString());
        return;
    }
    // The port is selected before the parameters; a stored value not found in its box leaves that
    // box at its default.
    ports->setCurrentIndex(portIndex);

    QString value;
    if (readSetting(settings, BaudKey, value)) {
        const int index = ui->baudRateBox->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->baudRateBox->setCurrentIndex(index);
    }
    if (readSetting(settings, BitsKey, value)) {
        const int index = ui->dataBitsBox->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->dataBitsBox->setCurrentIndex(index);
    }
    if (readSetting(settings, ParityKey, value)) {
        // Parity is stored as the enum's integer, so it is matched against item data, not text; a
        // value that is not a number is skipped.
        bool isNumber = false;
        const int parity = value.toInt(&isNumber);
        const int index = isNumber ? ui->parityBox->findData(parity) : -1;
        if (index >= 0)
            ui->parityBox->setCurrentIndex(index);
    }
    // Shown once a port was restored, even when some parameters were not found.
    ui->warningInterfaceSelect->setText(tr("Last config was auto loaded"));
}

void InterfaceSelection::saveConfiguration()
{
    // Creates the folder first, as the user configuration folder may not exist on a first run.
    QDir().mkpath(QFileInfo(configurationFilePathValue).absolutePath());
    QSettings settings(configurationFilePathValue, QSettings::IniFormat);
    // Baud and data bits are stored as plain numbers, which match the box texts on the next load;
    // parity goes in as its enum integer, matched against item data.
    settings.setValue(QLatin1String(ComportKey), serialSettingsValue.portName);
    settings.setValue(QLatin1String(BaudKey), serialSettingsValue.baudRate);
    settings.setValue(QLatin1String(BitsKey), static_cast<int>(serialSettingsValue.dataBits));
    settings.setValue(QLatin1String(ParityKey), static_cast<int>(serialSettingsValue.parity));
    settings.setValue(QLatin1String(StopBitsKey), static_cast<int>(serialSettingsValue.stopBits));
    settings.setValue(QLatin1String(FlowControlKey), static_cast<int>(serialSettingsValue.flowControl));
    // Writes to disk now, so status reports a failed write.
    settings.sync();
    // A failure is only logged; Apply still accepts the dialog.
    if (settings.status() != QSettings::NoError)
        qCDebug(appLog) << "Could not save the serial settings to" << configurationFilePathValue;
}

void InterfaceSelection::ApplyButClicked(bool checked)
{
    Q_UNUSED(checked)

    if (ui->ComportRadio->isChecked()) {
        // 1 selects the serial port and 0 the bridge; with neither radio checked the previous kind
        // stays.
        linkKindValue = 1;
        SerialSettings &s = serialSettingsValue;
        s.portName = ui->serialPortInfoListBox->currentText();
        s.baudRate = ui->baudRateBox->currentData().toInt();
        // The baud text comes from the number; the other texts are taken from their boxes.
        s.baudRateText = QString::number(s.baudRate);
        s.dataBits = static_cast<QSerialPort::DataBits>(ui->dataBitsBox->currentData().toInt());
        s.dataBitsText = ui->dataBitsBox->currentText();
        s.parity = static_cast<QSerialPort::Parity>(ui->parityBox->currentData().toInt());
        s.parityText = ui->parityBox->currentText();
        s.stopBits = static_cast<QSerialPort::StopBits>(ui->stopBitsBox->currentData().toInt());
        s.stopBitsText = ui->stopBitsBox->currentText();
        s.flowControl = static_cast<QSerialPort::FlowControl>(ui->flowControlBox->currentData().toInt());
        s.flowControlText = ui->flowControlBox->currentText();
        // Saved only for the serial choice; choosing the bridge leaves conf.ini as it was.
        saveConfiguration();
    } else if (ui->USBRadio->isChecked()) {
        linkKindValue = 0;
    }
    // Accepts in every case, which ends exec in modalChooser so it can read the values.
    accept();
}
