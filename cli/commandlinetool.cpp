/*
 * Runs one command-line request against a touch-controller kit. run() parses the options,
 * setUpLink() turns them into a USB-bridge or serial-port link setting, and runCommand() checks
 * every option against the command it belongs to before it hands over to one handler. Handlers
 * that talk to the controller call openLink() first; record and monitor also start the bridge's
 * jobs with startJobs(), wait in runFor() and put the jobs back with restoreJobs(). Failures go
 * through fail() or usageError(), which keep lastError so that finish() can print the one JSON
 * result a station reads. SIGINT and SIGTERM are caught only while a StopSignals object lives, and
 * they only set stopRequested, which the waiting loops poll.
 */
#include "cli/commandlinetool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "config/parameterprofile.h"
#include "config/registermap.h"
#include "cli/progressprinter.h"
#include "cli/qualitycommand.h"
#include "cli/replayprinter.h"
#include "firmware/bootloaderidentitystore.h"
#include "firmware/firmwareupdateprocedure.h"
#include "firmware/heximage.h"
#include "link/bridgelist.h"
#include "link/hidadditions.h"
#include "protocol/hexinput.h"
#include "protocol/touchposition.h"
#include "protocol/wholefilewriter.h"
#include "replay/recordingreader.h"
#include "replay/replaysource.h"

namespace {

// Set by SIGINT/SIGTERM: a monitor or recording stops at the next look and
// puts the bridge's jobs back as it found them.
std::atomic<bool> stopRequested{false};

// Installed as the C-linkage handler for both signals. It does nothing but store the atomic flag,
// so no I/O or allocation happens inside the handler; runFor(), the replay loop and the firmware
// procedure's stop request read the flag at their next poll.
extern "C" void requestStop(int)
{
    stopRequested.store(true);
}

// While it lives, SIGINT and SIGTERM set stopRequested instead of ending the
// process; after, each signal gets back what it had. A signal that was
// ignored when the tool started stays ignored: a program that a script starts
// in the background inherits SIGINT ignored, and must not be stopped by it.
class StopSignals
{
public:
    // The flag is cleared before the handlers go in, so a stop left over from an earlier wait in
    // the same process does not end this wait at once.
    StopSignals()
    {
        stopRequested.store(false);
        catchSignal(SIGINT, previousInterrupt);
        catchSignal(SIGTERM, previousTerminate);
    }
    // Puts back exactly what catchSignal() found. For a signal that was ignored, nothing was
    // changed, and restoring the saved SIG_IGN leaves it ignored.
    ~StopSignals()
    {
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGTERM, &previousTerminate, nullptr);
    }
    // Not copyable: a copy's destructor would put the saved handlers back a second time, possibly
    // while another StopSignals is still relying on its own handlers.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    // Reads the current action first by passing no new action, and keeps it in previous for the
    // destructor. SA_RESTART lets a blocking read or write that the signal interrupts carry on
    // instead of failing with EINTR. The empty mask blocks no extra signals while requestStop
    // runs.
    static void catchSignal(int number, struct sigaction& previous)
    {
        sigaction(number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            return;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(number, &action, nullptr);
    }

    // The actions found at construction, zero-initialised and filled by catchSignal() before
    // anything reads them.
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};

// Register addresses and values go through the profile's own formatting, so the tool prints them
// the same way a saved profile does.
QString hex(uint value)
{
    return ParameterProfile::hexText(value);
}

// "1 byte", "3 bytes".
// A USB release number (binary-coded decimal) as the user reads it: 0x0100
// is "1.00".
QString releaseText(quint16 release)
{
    // Each byte is printed in base 16, which for binary-coded decimal shows the decimal digits:
    // 0x0100 gives high byte 1 and low byte "00", so "1.00"; 0x0215 gives "2.15". The low byte is
    // zero-padded to two digits, the high byte is not.
    return QStringLiteral("%1.%2").arg(release >> 8, 0, 16).arg(release & 0xFF, 2, 16, QLatin1Char('0'));
}

// "1209:7300 PATH SERIAL RELEASE MANUFACTURER PRODUCT": the fields a script
// splits first have no blanks; "-" for a bridge without a serial number.
QString bridgeLine(const BridgeList::Bridge& bridge)
{
    // The vendor and product IDs are padded to four hex digits. trimmed() drops the trailing
    // blanks that empty last fields (manufacturer, product) would leave; an empty field in the
    // middle still leaves two blanks in a row.
    return QStringLiteral("%1:%2 %3 %4 %5 %6 %7")
        .arg(BridgeVendorId, 4, 16, QLatin1Char('0'))
        .arg(BridgeProductId, 4, 16, QLatin1Char('0'))
        .arg(bridge.path, bridge.serialNumber.isEmpty() ? QStringLiteral("-") : bridge.serialNumber,
             releaseText(bridge.release), bridge.manufacturer, bridge.product)
        .trimmed();
}

QString counted(int count, const char* noun)
{
    // Appends an "s" to any count but 1: counted(1, "byte") is "1 byte", counted(0, "byte") and
    // counted(3, "byte") are "0 bytes" and "3 bytes". It suits only nouns with a regular plural.
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun)).arg(count == 1 ? "" : "s");
}

// Where a command writes a file the user named: "-" is standard output; a
// regular file may be replaced (or appended to), a new one is created in a
// folder that exists, and nothing else is touched: a device node or a pipe
// is not replaced, a missing folder is not created. Empty when the path can
// be written, else why not.
QString unwritablePath(const QString& path)
{
    // Standard output passes without any check; the callers decide what "-" means for them.
    if (path == QLatin1String("-"))
        return QString();
    const QFileInfo info(path);
    // exists() follows a symbolic link, so a link to a missing target has exists() false;
    // isSymLink() still brings it here, and isFile() is false for it, so it is refused instead of
    // being written through. A link to a regular file is accepted.
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile())
            return QStringLiteral("not a regular file");
        return QString();
    }
    // A relative path is resolved against the current folder. Only the existence and the kind of
    // the folder are checked here.
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return QStringLiteral("no folder %1").arg(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(info.absolutePath());
    return QString();
}

// One allowed value of a serial option: the spelling shown to the user and the QSerialPort value
// it stands for, held as an int.
struct ChoiceEntry
{
    const char* text;
    int value;
};

// The values the interface dialog offers, matched without regard to case.
const ChoiceEntry BaudRates[] = {{"9600", 9600}, {"19200", 19200}, {"38400", 38400}, {"57600", 57600},
                                 {"115200", 115200}};
const ChoiceEntry DataBits[] = {{"5", QSerialPort::Data5}, {"6", QSerialPort::Data6}, {"7", QSerialPort::Data7},
                                {"8", QSerialPort::Data8}};
const ChoiceEntry Parities[] = {{"None", QSerialPort::NoParity}, {"Even", QSerialPort::EvenParity},
                                {"Odd", QSerialPort::OddParity}};
const ChoiceEntry StopBits[] = {{"1", QSerialPort::OneStop}, {"1.5", QSerialPort::OneAndHalfStop},
                                {"2", QSerialPort::TwoStop}};
const ChoiceEntry FlowControls[] = {{"None", QSerialPort::NoFlowControl}, {"RTS/CTS", QSerialPort::HardwareControl},
                                    {"XON/XOFF", QSerialPort::SoftwareControl}};

// Walks the table in order and returns at the first case-insensitive match, setting value and
// shown (the table's spelling, so "rts/cts" is shown as "RTS/CTS"). Only on no match is allowed
// filled with every name, and value is then left untouched. N is deduced from the array, so each
// table can be passed as it is.
template <size_t N>
bool choose(const ChoiceEntry (&entries)[N], const QString& text, int& value, QString& shown, QString& allowed)
{
    QStringList names;
    for (const ChoiceEntry& entry : entries) {
        names << QString::fromLatin1(entry.text);
        if (text.compare(QLatin1String(entry.text), Qt::CaseInsensitive) == 0) {
            value = entry.value;
            shown = QString::fromLatin1(entry.text);
            return true;
        }
    }
    allowed = names.join(QStringLiteral(", "));
    return false;
}

// The line of one touch report, as monitor and replay print it. State
// byte, then 3 bytes per finger: X high, Y high, the low nibbles. The
// registers keep a lifted finger's last position (and the two-finger form
// always has room for a second finger), so only the fingers whose state bit
// is set are listed: bit 0 finger 1, bit 2 finger 2.
QJsonObject touchLine(const QByteArray& touch)
{
    // An empty report counts as state 0, so no finger is listed and no byte is read.
    const int state = touch.isEmpty() ? 0 : int(quint8(touch.at(0)));
    QJsonArray fingers;
    // i is the offset of each finger's three bytes: 1 for finger 1, 4 for finger 2. The test i + 2
    // < size demands all three bytes, so a 4-byte report can list only finger 1. For example,
    // state 0x05 in a 7-byte report lists both fingers; state 0x04 in a 4-byte report lists none.
    for (int finger = 1, i = 1; i + 2 < touch.size() && finger <= 2; ++finger, i += 3) {
        if (!(state & (finger == 1 ? 0x01 : 0x04)))
            continue;
        // Decodes the position from the three bytes starting at offset i.
        const QPoint position = TouchPosition::decode(touch, i);
        fingers.append(QJsonObject{{QStringLiteral("finger"), finger},
                                   {QStringLiteral("x"), position.x()},
                                   {QStringLiteral("y"), position.y()}});
    }
    return {{QStringLiteral("type"), QStringLiteral("touch")},
            {QStringLiteral("state"), state},
            {QStringLiteral("fingers"), fingers}};
}

// Reads the first two bytes without a size check; the monitor calls it only for gesture reports of
// at least two bytes.
QJsonObject gestureLine(const QByteArray& gesture)
{
    return {{QStringLiteral("type"), QStringLiteral("gesture")},
            {QStringLiteral("id"), int(quint8(gesture.at(0)))},
            {QStringLiteral("value"), int(quint8(gesture.at(1)))}};
}

// Appended to --help by helpText(), after the commands.
const char* const ExitCodeText =
    "Exit codes:\n"
    "  0  success\n"
    "  2  usage error (unknown command or option, bad or missing argument)\n"
    "  3  no device (no bridge found, or the link cannot be opened)\n"
    "  4  no answer (a command timed out after 3 s)\n"
    "  5  controller error status (non-zero status, or an answer too short)\n"
    "  6  file error (a profile, HEX file or recording that cannot be used,\n"
    "     a file or standard output that cannot be written)\n"
    "  7  verification failure (the controller differs from a profile, a\n"
    "     firmware update failed, a quality metric failed)\n"
    "  8  not enough data (quality: no metric could be measured)\n"
    "130  record, replay or flash interrupted (Ctrl+C or SIGTERM)\n";

// The command list that helpText() puts between the parser's option list and the exit codes.
const char* const CommandText =
    "Commands:\n"
    "  list                     bridges present (path, serial number, USB\n"
    "                           release, maker, product) and serial ports\n"
    "  info                     device mode, layout, application identifier,\n"
    "                           firmware version\n"
    "  read ADDR COUNT          read COUNT registers from ADDR (hexadecimal)\n"
    "  write ADDR BYTE...       write bytes from ADDR (hexadecimal, each 0 to ff)\n"
    "  command NAME             baseline, configure, store or restore\n"
    "  profile save FILE        save the controller's parameters as a profile\n"
    "  profile compare FILE     compare a profile with the controller\n"
    "                           (exit code 7 when they differ)\n"
    "  profile load FILE        write the parameters that differ, read them\n"
    "          [--store]        back, and store them to flash with --store\n"
    "  record --seconds N       record touch and channel data to CSV\n"
    "         [--out FILE]      (default: the window's recording file;\n"
    "                           - for standard output)\n"
    "  monitor [--seconds N]    touch, gesture and register reports as JSON\n"
    "                           lines until N seconds pass or interrupted\n"
    "  replay FILE.csv          a recording's touch and gesture packets as\n"
    "         [--speed F]       monitor prints them (ms from the start of\n"
    "         [--session N]     their session), at the recorded pace times F\n"
    "                           (0: no pauses; default 1); every session in\n"
    "                           turn, or session N (from 1) alone; no kit\n"
    "                           needed\n"
    "  flash FILE.hex           update the controller firmware from an Intel\n"
    "        [--resume]         HEX file, checked whole before anything is\n"
    "        [--force]          sent; progress on standard error, the new\n"
    "                           firmware version on standard output; an\n"
    "                           update that did not finish goes on in the\n"
    "                           bootloader (--resume: even where this\n"
    "                           computer did not see it begin); an image\n"
    "                           the bootloader would not start is refused\n"
    "                           (--force: flashed anyway)\n"
    "        [--expect-version X.Y]  a controller already running firmware X.Y\n"
    "                           is left alone (exit code 0); after an\n"
    "                           update, any other version fails (7)\n"
    "  quality FILE --size WxH  touch quality of a monitor capture or a\n"
    "          [--range XxY]    recording: jitter, linearity, steps, report\n"
    "          [--limits L.json] rate, edges, merges, ghost touches; WxH is\n"
    "          [--html R.html]  the active area in mm, XxY the coordinates'\n"
    "          [--json]         full scale (default 4095x4095); no kit needed\n"
    "\n"
    "Several bridges: --device SERIAL|PATH (or PADSCOPE_DEVICE) names the one\n"
    "to use, by serial number or path as list shows them. With several present\n"
    "and none named, a command that opens the link refuses with exit code 2 and\n"
    "lists them. flash, write and profile load print one JSON result with\n"
    "--json (outcome, device, seconds; flash: steps, firmwareBefore,\n"
    "firmwareAfter), also when they fail, and nothing but errors with --quiet.\n";

}

// out and err are text streams over standard output and standard error. Every message the tool
// prints goes through them, and finish() flushes both.
CommandLineTool::CommandLineTool(QObject* parent)
    : QObject(parent)
    , out(stdout)
    , err(stderr)
{
    connect(&link, &ApplicationInterface::linkOpenFailedSignal, this, [this](const QString& message) {
        // The reason is shown without --verbose: it is what the user acts on.
        const QString reason = link.linkOpenError();
        // The reason is joined with ": " only when the link has one, so a failure without a reason
        // prints the message alone.
        err << QCoreApplication::applicationName() << ": " << message << (reason.isEmpty() ? "" : ": ") << reason
            << '\n';
    });
}

// Runs whatever path run() returned by, so a command that failed halfway does not leave the device
// connected.
CommandLineTool::~CommandLineTool()
{
    link.disconnectDevice();
}

// The parser's usage line would read "[options] command"; the commands take arguments of their
// own, so "[arguments]" is added before the command list and exit codes are appended.
QString CommandLineTool::helpText() const
{
    QString text = parser.helpText();
    text.replace(QStringLiteral("[options] command"), QStringLiteral("[options] command [arguments]"));
    return text + QLatin1Char('\n') + QLatin1String(CommandText) + QLatin1Char('\n') + QLatin1String(ExitCodeText);
}

// Keeps the message as lastError for a JSON failure result, points the user to --help, and flushes
// at once so the message comes before anything printed later. It returns the code so that callers
// can write return usageError(...).
ExitCode CommandLineTool::usageError(const QString& message)
{
    lastError = message;
    err << QCoreApplication::applicationName() << ": " << message << " (see --help)\n";
    err.flush();
    return ExitCode::UsageError;
}

// Like usageError() without the --help hint, with the exit code chosen by the caller; returning it
// lets each handler end with return fail(...).
ExitCode CommandLineTool::fail(ExitCode code, const QString& message)
{
    lastError = message;
    err << QCoreApplication::applicationName() << ": " << message << '\n';
    err.flush();
    return code;
}

// Declares the options, parses, answers --help and --version before anything else, sets up the
// link and only then runs the command; every path that gets past parsing ends in finish().
ExitCode CommandLineTool::run(const QStringList& arguments)
{
    parser.setApplicationDescription(
        QStringLiteral("Identify, read, write, command, record, monitor and update the firmware of a TCX7300 "
                       "development kit."));
    // Reads "-help" as "--help" instead of as the letters h, e, l, p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // The serial options carry default values, so value() gives the default when they are not
    // given, while isSet() stays false; setUpLink() relies on both.
    parser.addOptions({
        {QStringLiteral("serial"), QStringLiteral("Use the serial port PORT instead of the USB bridge."),
         QStringLiteral("PORT")},
        {QStringLiteral("baud"), QStringLiteral("Serial baud rate: 9600, 19200, 38400, 57600, 115200 (default)."),
         QStringLiteral("RATE"), QStringLiteral("115200")},
        {QStringLiteral("data-bits"), QStringLiteral("Serial data bits: 5, 6, 7, 8 (default)."), QStringLiteral("N"),
         QStringLiteral("8")},
        {QStringLiteral("parity"), QStringLiteral("Serial parity: None (default), Even, Odd."),
         QStringLiteral("PARITY"), QStringLiteral("None")},
        {QStringLiteral("stop-bits"), QStringLiteral("Serial stop bits: 1 (default), 1.5, 2."), QStringLiteral("N"),
         QStringLiteral("1")},
        {QStringLiteral("flow-control"), QStringLiteral("Serial flow control: None (default), RTS/CTS, XON/XOFF."),
         QStringLiteral("FLOW"), QStringLiteral("None")},
        {QStringLiteral("device"),
         QStringLiteral("The bridge to use, by serial number or device path (see list); default: "
                        "PADSCOPE_DEVICE, or the one bridge present."),
         QStringLiteral("SERIAL|PATH")},
        {QStringLiteral("json"),
         QStringLiteral("Print the result of list, info, read, profile compare, flash, write or profile load as "
                        "JSON.")},
        {QStringLiteral("quiet"),
         QStringLiteral("flash, write, profile load: print nothing but errors (and the --json result).")},
        {QStringLiteral("expect-version"),
         QStringLiteral("flash: a controller that already runs firmware X.Y is left alone; after an update, "
                        "anything else is a failure."),
         QStringLiteral("X.Y")},
        {QStringLiteral("seconds"), QStringLiteral("How long record or monitor runs."), QStringLiteral("N")},
        {QStringLiteral("out"), QStringLiteral("The CSV file record writes (appended to)."), QStringLiteral("FILE")},
        {QStringLiteral("store"), QStringLiteral("After profile load, store the parameters to flash.")},
        {QStringLiteral("resume"),
         QStringLiteral("flash: the controller is waiting in its bootloader from an update that did not finish.")},
        {QStringLiteral("force"),
         QStringLiteral("flash: program an image the bootloader may not start (no end-of-file record, no first "
                        "row or information block, data above the range).")},
        {QStringLiteral("speed"), QStringLiteral("replay: the recorded pace times F (0.25 to 8; 0: no pauses)."),
         QStringLiteral("F")},
        {QStringLiteral("session"), QStringLiteral("replay: only session N of the file (from 1)."), QStringLiteral("N")},
        {QStringLiteral("verbose"), QStringLiteral("Also show the protocol's debug log on standard error.")},
        {QStringLiteral("size"), QStringLiteral("quality: the active area, W x H millimetres."), QStringLiteral("WxH")},
        {QStringLiteral("range"), QStringLiteral("quality: the coordinates' full scale (default 4095x4095)."),
         QStringLiteral("XxY")},
        {QStringLiteral("limits"), QStringLiteral("quality: a JSON file of limits over the defaults."),
         QStringLiteral("FILE")},
        {QStringLiteral("html"), QStringLiteral("quality: also write the report as an HTML file."), QStringLiteral("FILE")},
    });
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("list, info, read, write, command, profile, record, monitor, replay, flash or quality."));

    // An unknown option or an option without its value ends here, before the link is touched.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    verboseOutput = parser.isSet(QStringLiteral("verbose"));
    // Help and version also go through finish(), so a standard output that could not take the text
    // still fails the run.
    if (parser.isSet(help)) {
        out << helpText();
        return finish(ExitCode::Success);
    }
    if (parser.isSet(version)) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return finish(ExitCode::Success);
    }
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    // What is left in positional are the command's own arguments.
    const QString command = positional.takeFirst();

    QString linkError;
    // Link options are checked for every command, also for list, replay and quality, which open no
    // link: --baud without --serial is a usage error for all of them.
    if (!setUpLink(linkError))
        return usageError(linkError);

    return finish(runCommand(command, positional));
}

// A JSON failure object is added only for --json runs of flash, write and profile load
// (jsonResult), and only when no result was printed yet, so a handler that printed its own failure
// object is not followed by a second one.
ExitCode CommandLineTool::finish(ExitCode result)
{
    // A station reads one result per kit, also from a run that failed.
    if (jsonResult && !jsonResultPrinted && result != ExitCode::Success) {
        QJsonObject failure = resultObject(result == ExitCode::Interrupted ? QStringLiteral("interrupted")
                                                                           : QStringLiteral("failed"));
        failure.insert(QStringLiteral("exitCode"), int(result));
        failure.insert(QStringLiteral("error"), lastError);
        printJson(failure);
    }
    // Text still in the buffer is written here, so the stream's status is known only after this
    // flush.
    out.flush();
    // Standard output that did not take everything (a full disk, a closed
    // pipe) is a failed command, whatever the command itself concluded.
    if (out.status() != QTextStream::Ok && result == ExitCode::Success && !readerClosedOutput)
        result = fail(ExitCode::FileError,
                      QStringLiteral("unable to write to standard output: %1")
                          .arg(out.device() ? out.device()->errorString() : QStringLiteral("write failed")));
    // Only a Success result is turned into a file error; a command that already failed keeps its
    // own code, and a reader that closed the pipe on purpose does not count as a failure.
    err.flush();
    return result;
}

// Returns false with the reason in error and leaves the link untouched when the options do not fit
// together; the link kind and selector or serial settings are set only on success.
bool CommandLineTool::setUpLink(QString& error)
{
    if (!parser.isSet(QStringLiteral("serial"))) {
        for (const char* option : {"baud", "data-bits", "parity", "stop-bits", "flow-control"}) {
            if (parser.isSet(QLatin1String(option))) {
                error = QStringLiteral("--%1 needs --serial").arg(QLatin1String(option));
                return false;
            }
        }
        // A test station names each kit's bridge once, in its environment;
        // --device names it for one run.
        const QString device = parser.isSet(QStringLiteral("device"))
            ? parser.value(QStringLiteral("device"))
            : qEnvironmentVariable("PADSCOPE_DEVICE");
        // An explicit empty --device is refused, while an empty or unset environment variable just
        // leaves the selector empty, and openLink() then takes the one bridge present or refuses.
        if (parser.isSet(QStringLiteral("device")) && device.isEmpty()) {
            error = QStringLiteral("--device needs a serial number or a path");
            return false;
        }
        link.setLinkKind(ApplicationInterface::UsbBridgeLink);
        link.setBridgeSelector(device);
        return true;
    }
    // The bridge selector means nothing for a serial port, so the two are not accepted together.
    if (parser.isSet(QStringLiteral("device"))) {
        error = QStringLiteral("--device names a USB bridge, not a serial port");
        return false;
    }
    SerialSettings settings;
    settings.portName = parser.value(QStringLiteral("serial"));
    if (settings.portName.isEmpty()) {
        error = QStringLiteral("--serial needs a port name");
        return false;
    }
    // value is shared by every pick: each pick overwrites it, so it is copied into settings right
    // after its pick and before the next one.
    int value = 0;
    QString allowed;
    // A generic lambda because each table has its own array size. For example, --parity mark fails
    // with "--parity: 'mark' is not one of None, Even, Odd".
    const auto pick = [&](const auto& entries, const char* option, QString& shown) {
        const QString text = parser.value(QLatin1String(option));
        if (choose(entries, text, value, shown, allowed))
            return true;
        error = QStringLiteral("--%1: '%2' is not one of %3").arg(QLatin1String(option), text, allowed);
        return false;
    };
    // Without --baud the option's default "115200" is picked, so a bare --serial PORT gets 115200,
    // 8 data bits, no parity, 1 stop bit and no flow control.
    if (!pick(BaudRates, "baud", settings.baudRateText))
        return false;
    settings.baudRate = value;
    if (!pick(DataBits, "data-bits", settings.dataBitsText))
        return false;
    settings.dataBits = QSerialPort::DataBits(value);
    if (!pick(Parities, "parity", settings.parityText))
        return false;
    settings.parity = QSerialPort::Parity(value);
    if (!pick(StopBits, "stop-bits", settings.stopBitsText))
        return false;
    settings.stopBits = QSerialPort::StopBits(value);
    if (!pick(FlowControls, "flow-control", settings.flowControlText))
        return false;
    settings.flowControl = QSerialPort::FlowControl(value);
    link.setLinkKind(ApplicationInterface::SerialPortLink);
    link.setSerialSettings(settings);
    return true;
}

// All the option-to-command checks run before any handler, so a misplaced option costs no link
// traffic and no file access.
ExitCode CommandLineTool::runCommand(const QString& command, const QStringList& arguments)
{
    // These four take only options; any positional argument after them is refused.
    const bool takesNoArguments = command == QLatin1String("list") || command == QLatin1String("info")
        || command == QLatin1String("record") || command == QLatin1String("monitor");
    if (takesNoArguments && !arguments.isEmpty())
        return usageError(QStringLiteral("%1: unexpected argument '%2'").arg(command, arguments.first()));
    // flash, write and profile load report what they did: a JSON result, or
    // with --quiet nothing but their errors, for a script that goes by the
    // exit code.
    const bool resultCommand = command == QLatin1String("flash") || command == QLatin1String("write")
        || (command == QLatin1String("profile") && arguments.value(0) == QLatin1String("load"));
    // The commands that can print JSON at all. arguments.value(0) is empty when there is no
    // argument, so a bare "profile" is neither a JSON nor a result command.
    const bool jsonCommand = command == QLatin1String("list") || command == QLatin1String("info")
        || command == QLatin1String("read") || command == QLatin1String("quality") || resultCommand
        || (command == QLatin1String("profile") && arguments.value(0) == QLatin1String("compare"));
    // An unknown command fails these checks too, so "foo --json" is refused for --json before it
    // is called unknown.
    if (parser.isSet(QStringLiteral("json")) && !jsonCommand)
        return usageError(
            QStringLiteral("%1: --json is for list, info, read, profile compare, quality, flash, write and profile load")
                .arg(command));
    if (parser.isSet(QStringLiteral("quiet")) && !resultCommand)
        return usageError(QStringLiteral("%1: --quiet is for flash, write and profile load").arg(command));
    if (parser.isSet(QStringLiteral("expect-version")) && command != QLatin1String("flash"))
        return usageError(QStringLiteral("%1: --expect-version is for flash").arg(command));
    // jsonResult is true only for the result commands; list, info, read, profile compare and
    // quality print their own JSON, and finish() never adds a failure object to theirs.
    quiet = parser.isSet(QStringLiteral("quiet"));
    jsonResult = resultCommand && parser.isSet(QStringLiteral("json"));
    // The "seconds" of a result object count from here: option parsing is left out, opening the
    // link and the command's own work are counted.
    commandTime.start();
    const bool timed = command == QLatin1String("record") || command == QLatin1String("monitor");
    if (parser.isSet(QStringLiteral("seconds")) && !timed)
        return usageError(QStringLiteral("%1: --seconds is for record and monitor").arg(command));
    if (parser.isSet(QStringLiteral("out")) && command != QLatin1String("record"))
        return usageError(QStringLiteral("%1: --out is for record").arg(command));
    if (parser.isSet(QStringLiteral("store"))
        && !(command == QLatin1String("profile") && arguments.value(0) == QLatin1String("load")))
        return usageError(QStringLiteral("%1: --store is for profile load").arg(command));
    for (const char* option : {"resume", "force"}) {
        if (parser.isSet(QLatin1String(option)) && command != QLatin1String("flash"))
            return usageError(QStringLiteral("%1: --%2 is for flash").arg(command, QLatin1String(option)));
    }
    for (const char* option : {"speed", "session"}) {
        if (parser.isSet(QLatin1String(option)) && command != QLatin1String("replay"))
            return usageError(QStringLiteral("%1: --%2 is for replay").arg(command, QLatin1String(option)));
    }
    // Each of these option groups belongs to exactly one command, and any other command that is
    // given one of them is refused.
    for (const char* option : {"size", "range", "limits", "html"}) {
        if (parser.isSet(QLatin1String(option)) && command != QLatin1String("quality"))
            return usageError(QStringLiteral("%1: --%2 is for quality").arg(command, QLatin1String(option)));
    }
    // A replay or a quality check reads a file and opens no link.
    if (command == QLatin1String("replay"))
        return replayCommand(arguments);
    if (command == QLatin1String("quality")) {
        if (arguments.size() != 1 || arguments.first().isEmpty())
            return usageError(QStringLiteral("quality needs FILE"));
        QualityCommand quality(out, err);
        // The quality command gets the file and the raw option texts; it parses the size, range
        // and limits itself.
        return quality.run({arguments.first(), parser.value(QStringLiteral("size")), parser.value(QStringLiteral("range")),
                            parser.value(QStringLiteral("limits")), parser.value(QStringLiteral("html")),
                            parser.isSet(QStringLiteral("json"))});
    }

    if (command == QLatin1String("list"))
        return listCommand();
    if (command == QLatin1String("info"))
        return infoCommand();
    if (command == QLatin1String("read"))
        return readCommand(arguments);
    if (command == QLatin1String("write"))
        return writeCommand(arguments);
    if (command == QLatin1String("command"))
        return controllerCommand(arguments);
    if (command == QLatin1String("record"))
        return recordCommand();
    if (command == QLatin1String("monitor"))
        return monitorCommand();
    if (command == QLatin1String("profile"))
        return profileCommand(arguments);
    if (command == QLatin1String("flash"))
        return flashCommand(arguments);
    // Reached only by a command that no branch above handled.
    return usageError(QStringLiteral("unknown command '%1'").arg(command));
}

// Returns Success with the link connected, or the exit code with the reason already printed.
ExitCode CommandLineTool::openLink()
{
    // Several kits on the desk and none named: whichever the tool took could
    // be the wrong one, so it takes none and says what can be named.
    if (link.linkKind() == ApplicationInterface::UsbBridgeLink && link.bridgeSelector().isEmpty()) {
        // Only an unnamed USB link counts the bridges; with none or one present, connectDevice()
        // below decides, and a named bridge is never counted.
        const QList<BridgeList::Bridge> present = BridgeList::present();
        if (present.size() > 1) {
            err << QCoreApplication::applicationName()
                << ": several bridges are plugged in; name one with --device SERIAL|PATH (or PADSCOPE_DEVICE):\n";
            for (const BridgeList::Bridge& bridge : present)
                err << "  " << bridgeLine(bridge) << '\n';
            err.flush();
            // lastError is a short form for a JSON result, without the list of bridges printed
            // above it.
            lastError = QStringLiteral("several bridges are plugged in; name one with --device");
            return ExitCode::UsageError;
        }
    }
    if (link.connectDevice())
        return ExitCode::Success;
    // A serial port that cannot open has already been reported by the link.
    const QString failure = link.openFailure();
    // A reason from the link is passed on as it is, with NoDevice.
    if (!failure.isEmpty())
        return fail(ExitCode::NoDevice, failure);
    // A USB link without a reason means that no bridge was found; the IDs searched for are printed
    // in four hex digits each.
    if (link.linkKind() == ApplicationInterface::UsbBridgeLink)
        return fail(ExitCode::NoDevice,
                    QStringLiteral("no bridge found (USB %1:%2)")
                        .arg(BridgeVendorId, 4, 16, QLatin1Char('0'))
                        .arg(BridgeProductId, 4, 16, QLatin1Char('0')));
    // A serial link that failed without a reason returns NoDevice without printing anything more.
    return ExitCode::NoDevice;
}

// The checks run in order: a closed link is NoDevice, an empty answer NoAnswer, an answer longer
// than 4 bytes with a non-zero byte 2 a controller error naming that status, and anything else an
// invalid response. A 4-byte answer with a non-zero byte 2 is thus called invalid, not a status
// error.
ExitCode CommandLineTool::commandFailure(const QString& what, const QByteArray& answer)
{
    if (!link.isConnected())
        return fail(ExitCode::NoDevice, what + QStringLiteral(": the link closed"));
    if (answer.isEmpty())
        return fail(ExitCode::NoAnswer, what + QStringLiteral(": no answer within 3 s"));
    if (answer.size() > 4 && quint8(answer.at(2)) != 0)
        return fail(ExitCode::ControllerError,
                    what + QStringLiteral(": controller error status %1").arg(hex(quint8(answer.at(2)))));
    return fail(ExitCode::ControllerError, what + QStringLiteral(": invalid response"));
}

// Compact JSON fits on one line, so each object printed is one line of output.
void CommandLineTool::printJson(const QJsonObject& object)
{
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
}

// The outcome and the time since the command started; the device is the key of the bridge actually
// connected, else the selector given, and it is left out when both are empty.
QJsonObject CommandLineTool::resultObject(const QString& outcome) const
{
    QJsonObject result{{QStringLiteral("outcome"), outcome},
                       {QStringLiteral("seconds"), double(commandTime.elapsed()) / 1000.0}};
    // The bridge the run reached, or the one it was told to reach.
    const QString device = link.deviceKey().isEmpty() ? link.bridgeSelector() : link.deviceKey();
    if (!device.isEmpty())
        result.insert(QStringLiteral("device"), device);
    return result;
}

// Prints only for --json result commands and only once; a later call is ignored, and the flag set
// here keeps finish() from adding a failure object.
void CommandLineTool::printResult(const QJsonObject& result)
{
    if (!jsonResult || jsonResultPrinted)
        return;
    jsonResultPrinted = true;
    printJson(result);
}

// Opens no link, and succeeds also when nothing is found. Each text line starts with "bridge" or
// "serial", so a script can tell them apart; with --json everything goes into one object printed
// at the end.
ExitCode CommandLineTool::listCommand()
{
    const bool json = parser.isSet(QStringLiteral("json"));
    QJsonArray bridges;
    for (const BridgeList::Bridge& bridge : BridgeList::present()) {
        if (json) {
            // Bridges found are all of one vendor and product ID, so these two fields repeat the
            // constants, written through hex().
            bridges.append(QJsonObject{{QStringLiteral("vendor"), hex(BridgeVendorId)},
                                       {QStringLiteral("product"), hex(BridgeProductId)},
                                       {QStringLiteral("path"), bridge.path},
                                       {QStringLiteral("serialNumber"), bridge.serialNumber},
                                       {QStringLiteral("manufacturer"), bridge.manufacturer},
                                       {QStringLiteral("productName"), bridge.product},
                                       {QStringLiteral("release"), releaseText(bridge.release)}});
        } else {
            out << "bridge " << bridgeLine(bridge) << '\n';
        }
    }

    QJsonArray ports;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        if (json) {
            ports.append(QJsonObject{{QStringLiteral("name"), port.portName()},
                                     {QStringLiteral("location"), port.systemLocation()},
                                     {QStringLiteral("description"), port.description()}});
        } else {
            out << QStringLiteral("serial %1 %2 %3\n").arg(port.portName(), port.systemLocation(),
                                                           port.description());
        }
    }
    if (json)
        printJson({{QStringLiteral("bridges"), bridges}, {QStringLiteral("serialPorts"), ports}});
    return ExitCode::Success;
}

ExitCode CommandLineTool::infoCommand()
{
    // Only this command's identification is needed, so no job is started or put back.
    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    QByteArray answer;
    if (!link.identifyController(answer))
        return commandFailure(QStringLiteral("identification"), answer);

    // The identification reads the four identity registers: version major,
    // minor, application identifier high and low byte.
    const auto byte = [&answer](int i) { return uint(quint8(answer.at(4 + i))); };
    const int mode = link.deviceMode();
    // For example, bytes 0x12 and 0x34 at 2 and 3 give identifier 0x1234; bytes 2 and 5 at 0 and 1
    // give version "2.5". The minor number is decimal and unpadded, so minor 10 shows as "2.10".
    const uint identifier = (byte(2) << 8) | byte(3);
    const QString version = QStringLiteral("%1.%2").arg(byte(0)).arg(byte(1));
    const QString layout = ParameterProfile::layoutName(mode);
    // The identity a firmware update met in the bootloader: that update did
    // not finish, and the controller has no working program. An identity
    // that is no known application's may be a bootloader too, one that an
    // update on another computer left.
    const bool inBootloader =
        BootloaderIdentityStore(BootloaderIdentityStore::defaultFilePath(), link.deviceKey()).contains(answer.mid(4, 4));
    const bool unknown = mode == ApplicationInterface::UnidentifiedDeviceMode;
    const QString tool = QCoreApplication::applicationName();
    // A remembered bootloader identity is finished with a plain flash; an identity no application
    // has needs --resume, since nothing here remembers the update. An identified application gets
    // no hint.
    const QString finish = inBootloader ? QStringLiteral("%1 flash FILE.hex").arg(tool)
        : unknown                       ? QStringLiteral("%1 flash --resume FILE.hex").arg(tool)
                                        : QString();
    if (parser.isSet(QStringLiteral("json"))) {
        // mayBeWaitingInBootloader is true in both cases, so a station can go by one field;
        // finishUpdate is present only when there is something to finish.
        QJsonObject object{{QStringLiteral("deviceMode"), mode},
                           {QStringLiteral("identified"), !unknown},
                           {QStringLiteral("layout"), layout},
                           {QStringLiteral("applicationIdentifier"), hex(identifier)},
                           {QStringLiteral("firmwareVersion"), version},
                           {QStringLiteral("waitingInBootloader"), inBootloader},
                           {QStringLiteral("mayBeWaitingInBootloader"), inBootloader || unknown}};
        if (!finish.isEmpty())
            object.insert(QStringLiteral("finishUpdate"), finish);
        printJson(object);
    } else {
        out << "Device mode: " << mode << (unknown ? " (not identified)" : "") << '\n'
            << "Layout: " << layout << '\n'
            << "Application identifier: " << hex(identifier) << '\n'
            << "Firmware version: " << version << '\n';
        if (inBootloader)
            out << "The controller is waiting in its bootloader: a firmware update did not finish; " << finish
                << " finishes it\n";
        else if (unknown)
            out << "The controller answers as no known application: it may be waiting in its bootloader from a "
                   "firmware update that did not finish; "
                << finish << " finishes it\n";
    }
    // Info only reports: a controller waiting in its bootloader still ends with Success.
    return ExitCode::Success;
}

ExitCode CommandLineTool::readCommand(const QStringList& arguments)
{
    // More than two arguments names the first extra one; fewer than two asks for both.
    if (arguments.size() > 2)
        return usageError(QStringLiteral("read: unexpected argument '%1'").arg(arguments.at(2)));
    if (arguments.size() != 2)
        return usageError(QStringLiteral("read needs ADDR and COUNT"));
    quint8 address = 0;
    quint8 count = 0;
    // The address may be 0 to ff; the count must be 1 to ff, so a read of nothing is refused.
    if (!HexInput::parseByte(arguments.at(0), address))
        return usageError(QStringLiteral("read: unable to process starting address '%1' (hexadecimal, 0 to ff)")
                              .arg(arguments.at(0)));
    if (!HexInput::parseCount(arguments.at(1), count))
        return usageError(
            QStringLiteral("read: unable to process bytes to read '%1' (hexadecimal, 1 to ff)").arg(arguments.at(1)));

    // One answer carries at most so many values; a longer read is refused
    // by the bridge, which would look like the controller's fault.
    if (count > link.maxReadBytes())
        return usageError(QStringLiteral("read: more than %1 registers for one read").arg(link.maxReadBytes()));
    // The register address is one byte: a read past 0xff would wrap round
    // to register 0x00 or be refused by the controller.
    if (int(address) + int(count) > 0x100)
        return usageError(QStringLiteral("read: %1 registers from %2 run past the last register 0xff")
                              .arg(count)
                              .arg(hex(address)));

    // The link opens only once the arguments pass, so a bad read costs no traffic.
    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    QByteArray answer;
    if (!link.readRegisters(address, count, answer))
        return commandFailure(QStringLiteral("reading from address %1").arg(hex(address)), answer);

    // The register values follow the 4-byte header of the answer.
    const QByteArray values = answer.mid(4);
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray list;
        for (char value : values)
            list.append(int(quint8(value)));
        // JSON keeps the address as hex text and the values as numbers; the text form prints each
        // value in hex, separated by spaces.
        printJson({{QStringLiteral("address"), hex(address)}, {QStringLiteral("values"), list}});
    } else {
        QStringList shown;
        for (char value : values)
            shown << hex(quint8(value));
        out << shown.join(QLatin1Char(' ')) << '\n';
    }
    return ExitCode::Success;
}

ExitCode CommandLineTool::writeCommand(const QStringList& arguments)
{
    // Only the address is required here; a missing BYTE is caught below as Empty.
    if (arguments.isEmpty())
        return usageError(QStringLiteral("write needs ADDR and at least one BYTE"));
    quint8 address = 0;
    if (!HexInput::parseByte(arguments.at(0), address))
        return usageError(QStringLiteral("write: unable to process starting address '%1' (hexadecimal, 0 to ff)")
                              .arg(arguments.at(0)));
    QByteArray bytes;
    // The bytes may come as separate arguments or in one quoted argument: both are joined with
    // blanks and parsed as one text, so "write 10 01 02" parses "01 02".
    const QString data = QStringList(arguments.mid(1)).join(QLatin1Char(' '));
    // Each result but Ok ends the command before the link opens.
    switch (HexInput::parseBytes(data, ApplicationInterface::maxWriteBytes(), bytes)) {
    case HexInput::BytesResult::Ok:
        break;
    case HexInput::BytesResult::Empty:
        return usageError(QStringLiteral("write: no bytes to write to address %1").arg(hex(address)));
    case HexInput::BytesResult::NotAByte:
        return usageError(
            QStringLiteral("write: unable to process writing bytes '%1' (hexadecimal, 0 to ff each)").arg(data.simplified()));
    case HexInput::BytesResult::TooMany:
        return usageError(QStringLiteral("write: more than %1 bytes for one write")
                              .arg(ApplicationInterface::maxWriteBytes()));
    }
    // For example, 3 bytes from 0xfe reach 0x101 and are refused; 2 bytes from 0xfe end at 0xff
    // and are written.
    if (int(address) + bytes.size() > 0x100)
        return usageError(QStringLiteral("write: %1 from %2 run past the last register 0xff")
                              .arg(counted(bytes.size(), "byte"), hex(address)));

    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    QByteArray answer;
    // The frame is built by the interface and sent as one command, and its answer is kept for
    // commandFailure().
    if (!link.sendCommand(ApplicationInterface::writeRegistersCommand(address, bytes), answer))
        return commandFailure(QStringLiteral("writing to address %1").arg(hex(address)), answer);
    if (textResult())
        out << QStringLiteral("Wrote %1 to address %2.\n").arg(counted(bytes.size(), "byte")).arg(hex(address));
    // Built in any case; printResult() prints it only for a --json run.
    QJsonObject result = resultObject(QStringLiteral("written"));
    result.insert(QStringLiteral("address"), hex(address));
    result.insert(QStringLiteral("bytes"), bytes.size());
    printResult(result);
    return ExitCode::Success;
}

ExitCode CommandLineTool::controllerCommand(const QStringList& arguments)
{
    using C = ApplicationInterface::ControllerCommand;
    // For each name: the command sent, the line printed on success and the phrase that names the
    // step when it fails.
    struct Entry
    {
        const char* name;
        C command;
        const char* done;
        const char* doing;
    };
    static const Entry entries[] = {
        {"baseline", C::ForceBaseline, "Baselined controller.", "baselining controller"},
        {"configure", C::ConfigureController, "Configured controller.", "configuring controller"},
        {"store", C::StoreToFlash, "Stored parameters to flash.", "storing parameters to flash"},
        {"restore", C::RestoreDefaults, "Restored default parameters.", "restoring default parameters"},
    };
    if (arguments.size() != 1)
        return usageError(QStringLiteral("command needs one of baseline, configure, store, restore"));
    const Entry* chosen = nullptr;
    // An exact, case-sensitive match, unlike the serial choices.
    for (const Entry& entry : entries)
        if (arguments.first() == QLatin1String(entry.name))
            chosen = &entry;
    if (!chosen)
        return usageError(QStringLiteral("command: '%1' is not one of baseline, configure, store, restore")
                              .arg(arguments.first()));

    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    // The baseline trigger depends on the register layout, so the firmware
    // is identified first, as the window does after opening.
    QByteArray answer;
    if (!link.identifyController(answer))
        return commandFailure(QStringLiteral("identification"), answer);
    // Cleared so that commandFailure() judges only the command's answer: an empty answer then
    // means the command got no reply, not leftover identification bytes.
    answer.clear();
    // The register panel's write, with its answer kept so that a failure can
    // say why.
    if (!link.sendControllerCommand(chosen->command, answer))
        return commandFailure(QLatin1String(chosen->doing), answer);
    out << chosen->done << '\n';
    // Restoring defaults prints an extra line asking for the controller to be hot-plugged.
    if (chosen->command == C::RestoreDefaults)
        out << "Hotplug controller to complete restoration.\n";
    return ExitCode::Success;
}

// seconds is -1 when the option is absent, which runFor() takes as no limit. A given value must be
// a whole number above 0: "0", "-3" and "1.5" are all refused, and "1.5" already fails toInt().
bool CommandLineTool::readSeconds(int& seconds, bool required)
{
    seconds = -1;
    if (!parser.isSet(QStringLiteral("seconds")))
        return !required;
    bool ok = false;
    seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
    return ok && seconds > 0;
}

ExitCode CommandLineTool::saveJobs()
{
    // The bridge job service keeps the slots it read, for restoreJobs() to put back.
    if (!jobs.saveSlots())
        return commandFailure(QStringLiteral("reading the bridge's job slots"), jobs.failedAnswer());
    return ExitCode::Success;
}

ExitCode CommandLineTool::startJobs()
{
    QByteArray answer;
    // The controller is identified first, since the device mode decides which streams start.
    if (!link.identifyController(answer))
        return commandFailure(QStringLiteral("identification"), answer);
    // A kit on a serial line streams its touch report by itself and is sent
    // no job commands (as the window sends none); its bridge's job slots may
    // not even answer.
    if (link.linkKind() == ApplicationInterface::SerialPortLink)
        return ExitCode::Success;
    const ExitCode saved = saveJobs();
    if (saved != ExitCode::Success)
        return saved;

    // A firmware whose touch job follows the controller's active period has
    // it read first. Not every firmware has a channel job; the window goes on
    // without it too.
    const BridgeJobService::Started started = jobs.startStreams();
    // A failed active-period read has an answer to judge; a touch job that did not start is
    // NoAnswer while the link is still up, else NoDevice. The channel job's outcome is not
    // checked.
    if (!started.activePeriodRead)
        return commandFailure(QStringLiteral("reading the active period"), jobs.failedAnswer());
    if (!started.touch)
        return fail(link.isConnected() ? ExitCode::NoAnswer : ExitCode::NoDevice,
                    QStringLiteral("starting the touch job failed"));
    return ExitCode::Success;
}

ExitCode CommandLineTool::restoreJobs()
{
    // Nothing is done without a full set of saved slots or with a closed link; Success is returned
    // then, and the caller reports a lost link with its own check.
    if (!jobs.allSlotsSaved() || !link.isConnected())
        return ExitCode::Success;
    // Every slot is tried, so that as much as can be is put back; the first
    // failure is the one reported. The tool puts all four back whatever the
    // firmware, as it found them.
    ExitCode result = ExitCode::Success;
    // The failed slot number and its answer make up the message.
    if (!jobs.restoreSlots(DeviceModeTraits::SlotRestore::AllSlots))
        result = commandFailure(QStringLiteral("putting back the bridge's job slot %1").arg(hex(jobs.failedSlot())),
                                jobs.failedAnswer());
    // The slots are forgotten after every attempt, successful or not, so a second call (the
    // monitor's finish, or a failed flash followed by finish()) does not write them again.
    jobs.forgetSlots();
    return result;
}

// A nested event loop, so the link's signals and the recording keep running while the tool waits;
// it is checked every 20 ms. It ends on a lost link (returning false), a stop signal, the time
// limit, a failed standard-output write or a recording error; only the stop signal sets
// interrupted. With seconds 5 it quits at the first check at or after 5000 ms.
bool CommandLineTool::runFor(int seconds)
{
    interrupted = false;
    StopSignals stopSignals;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer check;
    bool lost = false;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (!link.isConnected()) {
            lost = true;
            loop.quit();
        } else if (stopRequested.load() || (seconds >= 0 && elapsed.elapsed() >= qint64(seconds) * 1000)
                   || out.status() != QTextStream::Ok || !link.recordingError().isEmpty()) {
            interrupted = stopRequested.load();
            loop.quit();
        }
    });
    check.start(20);
    loop.exec();
    return !lost;
}

ExitCode CommandLineTool::profileCommand(const QStringList& arguments)
{
    // value(0) is empty without arguments, so "profile" alone is refused like any unknown action.
    const QString action = arguments.value(0);
    if ((action != QLatin1String("save") && action != QLatin1String("compare") && action != QLatin1String("load"))
        || arguments.size() != 2)
        return usageError(QStringLiteral("profile needs save FILE, compare FILE or load FILE"));

    // The file is checked before the link opens, so that a file that cannot
    // be used costs no traffic.
    const QString path = arguments.at(1);
    ParameterProfile profile;
    // Compare and load read and parse the file before the link opens, so a missing or bad profile
    // costs no traffic.
    if (action != QLatin1String("save")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(ExitCode::FileError, QStringLiteral("unable to open %1: %2").arg(path, file.errorString()));
        QString error;
        if (!ParameterProfile::fromJson(file.readAll(), profile, error))
            return fail(ExitCode::FileError, QStringLiteral("%1: %2").arg(path, error));
    }

    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    // A save checks the path after the link opens but before the controller is read.
    if (action == QLatin1String("save")) {
        // Checked before the controller is read: nothing but a regular file
        // is ever replaced.
        const QString refusal = unwritablePath(path);
        if (!refusal.isEmpty())
            return fail(ExitCode::FileError, QStringLiteral("unable to save %1: %2").arg(path, refusal));
    }
    QByteArray answer;
    if (!link.identifyController(answer))
        return commandFailure(QStringLiteral("identification"), answer);
    if (action == QLatin1String("save"))
        return profileSave(path);

    // A profile made for a different device mode is refused as a verification failure before any
    // register is read.
    const QString mismatch = profile.mismatchWith(link.deviceMode());
    if (!mismatch.isEmpty())
        return fail(ExitCode::VerificationFailure, QStringLiteral("%1: %2").arg(path, mismatch));
    if (action == QLatin1String("load"))
        return profileLoad(profile, path);
    QMap<quint8, quint8> registers;
    // Reads every parameter register into a map of address to value; the differences are taken
    // against that map.
    if (!ParameterProfile::readController(link, registers))
        return fail(link.isConnected() ? ExitCode::NoAnswer : ExitCode::NoDevice,
                    QStringLiteral("reading the controller's parameters failed"));
    const QVector<ParameterProfile::Difference> differences = profile.differencesFrom(registers);
    // The identification answer: version major, minor, application
    // identifier high and low byte.
    const quint16 controllerIdentifier = quint16((quint8(answer.at(6)) << 8) | quint8(answer.at(7)));
    // For example, bytes 0x00 and 0x2a at offsets 6 and 7 give identifier 0x002a; bytes 1 and 3 at
    // offsets 4 and 5 give version "1.3".
    const QString controllerVersion = QStringLiteral("%1.%2").arg(quint8(answer.at(4))).arg(quint8(answer.at(5)));
    if (parser.isSet(QStringLiteral("json"))) {
        // Told, not failed: a firmware update keeps the device mode's
        // registers, so its parameters still compare.
        QJsonArray identity;
        if (controllerIdentifier != profile.applicationId)
            identity.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("applicationIdentifier")},
                                        {QStringLiteral("profile"), hex(profile.applicationId)},
                                        {QStringLiteral("controller"), hex(controllerIdentifier)}});
        if (controllerVersion != profile.firmwareVersion)
            identity.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("firmwareVersion")},
                                        {QStringLiteral("profile"), profile.firmwareVersion},
                                        {QStringLiteral("controller"), controllerVersion}});
        QJsonArray list;
        for (const ParameterProfile::Difference& difference : differences)
            list.append(QJsonObject{{QStringLiteral("name"), difference.parameter.name},
                                    {QStringLiteral("address"), hex(difference.parameter.address)},
                                    {QStringLiteral("width"), difference.parameter.width},
                                    {QStringLiteral("profile"), difference.parameter.value},
                                    {QStringLiteral("controller"), difference.controllerValue}});
        printJson({{QStringLiteral("file"), path},
                   {QStringLiteral("parameters"), profile.parameters.size()},
                   {QStringLiteral("identityDifferences"), identity},
                   {QStringLiteral("differences"), list}});
    } else {
        // In text the identity difference is printed as one line before the parameter differences,
        // and it too does not fail the command.
        const QString identity = profile.identityDifference(controllerIdentifier, controllerVersion);
        if (!identity.isEmpty())
            out << identity << '\n';
        for (const ParameterProfile::Difference& difference : differences)
            out << QStringLiteral("%1 (%2): profile %3, controller %4\n")
                       .arg(difference.parameter.name, hex(difference.parameter.address))
                       .arg(difference.parameter.value)
                       .arg(difference.controllerValue);
        // For example, "2 of 40 parameters differ from a.json" or "1 of 1 parameter differs from
        // a.json".
        out << QStringLiteral("%1 of %2 %3 from %4\n")
                   .arg(differences.size())
                   .arg(counted(profile.parameters.size(), "parameter"))
                   .arg(differences.size() == 1 ? QStringLiteral("differs") : QStringLiteral("differ"))
                   .arg(path);
    }
    // The exit code goes by the parameter differences alone; identity differences never make it
    // fail.
    return differences.isEmpty() ? ExitCode::Success : ExitCode::VerificationFailure;
}

ExitCode CommandLineTool::profileSave(const QString& path)
{
    // From the controller itself, as the window does.
    ParameterProfile profile;
    QString error;
    if (!ParameterProfile::fromController(link, profile, error))
        return fail(link.isConnected() ? ExitCode::NoAnswer : ExitCode::NoDevice, error);
    // With "-" the profile is the whole output and no "Saved" line follows it.
    if (path == QLatin1String("-")) {
        // The profile is the output; a failed write is caught when the
        // output is flushed.
        out << QString::fromUtf8(profile.toJson());
        return ExitCode::Success;
    }
    QString reason;
    // The reason a file could not be written comes from the writer.
    if (!WholeFileWriter::write(path, profile.toJson(), reason))
        return fail(ExitCode::FileError, QStringLiteral("unable to save %1: %2").arg(path, reason));
    out << QStringLiteral("Saved %1 to %2\n").arg(counted(profile.parameters.size(), "parameter")).arg(path);
    return ExitCode::Success;
}

// As the window loads a profile: only the parameters that differ are
// written, in the panels' order, then the controller is read again and
// decides. A value no panel could send is refused before anything is written.
ExitCode CommandLineTool::profileLoad(const ParameterProfile& profile, const QString& path)
{
    QMap<quint8, quint8> registers;
    // The controller's current values decide which parameters differ; only those are written.
    if (!ParameterProfile::readController(link, registers))
        return fail(link.isConnected() ? ExitCode::NoAnswer : ExitCode::NoDevice,
                    QStringLiteral("reading the controller's parameters failed"));
    const QVector<ParameterProfile::Difference> differences =
        ParameterProfile::inWriteOrder(profile.differencesFrom(registers), link.deviceMode());
    QStringList unsendable;
    // Every writable parameter that differs is checked before anything is written, so one value no
    // panel could send leaves the controller untouched, and all such refusals are named together.
    // Parameters that cannot be written are reported further on, not here.
    for (const ParameterProfile::Difference& difference : differences) {
        const QString refusal = ParameterProfile::writeRefusal(difference.parameter);
        if (difference.parameter.writable && !refusal.isEmpty())
            unsendable << refusal;
    }
    if (!unsendable.isEmpty())
        return fail(ExitCode::FileError, QStringLiteral("%1: not loaded, nothing written: %2")
                                             .arg(path, unsendable.join(QStringLiteral("; "))));
    int written = 0;
    bool configureNeeded = false;
    for (const ParameterProfile::Difference& difference : differences) {
        // A parameter the utility cannot write is skipped here and counted in the read-back as
        // still different.
        if (!difference.parameter.writable) {
            if (textResult())
                out << QStringLiteral("%1 is not written by the utility; left at %2\n")
                       .arg(difference.parameter.name)
                       .arg(difference.controllerValue);
            continue;
        }
        // A register that fails is named by the read-back below.
        ParameterProfile::writeParameter(link, difference.parameter);
        // One written parameter that Configure applies is enough to print the note about
        // configuring.
        configureNeeded = configureNeeded || ParameterProfile::appliedByConfigure(difference.parameter);
        ++written;
    }
    // With nothing written, the first read stands and no second read is made; only parameters that
    // cannot be written can differ then.
    if (written > 0) {
        registers.clear();
        if (!ParameterProfile::readController(link, registers))
            return fail(link.isConnected() ? ExitCode::NoAnswer : ExitCode::NoDevice,
                        QStringLiteral("reading the controller's parameters back failed"));
    }
    QStringList refused;
    QStringList unwritten;
    // Sorted by whether the utility can write the parameter: a writable one that still differs was
    // not taken by the controller, one that cannot be written was never sent.
    for (const ParameterProfile::Difference& left : profile.differencesFrom(registers)) {
        (left.parameter.writable ? refused : unwritten)
            << QStringLiteral("%1 (%2 instead of %3)")
                   .arg(left.parameter.name)
                   .arg(left.controllerValue)
                   .arg(left.parameter.value);
    }
    // A refused write is reported first and ends the load before any store to flash.
    if (!refused.isEmpty())
        return fail(ExitCode::VerificationFailure,
                    QStringLiteral("the controller did not take: %1").arg(refused.join(QStringLiteral(", "))));
    const QString configureNote =
        QStringLiteral("The channel counts and pin map take effect with Configure Controller (%1 command configure).\n")
            .arg(QCoreApplication::applicationName());
    // What the utility cannot write still differs: the controller does not
    // hold the profile, and nothing is stored.
    if (!unwritten.isEmpty()) {
        if (configureNeeded && textResult())
            out << configureNote;
        return fail(ExitCode::VerificationFailure,
                    QStringLiteral("%1 is not loaded: the controller still differs in %2")
                        .arg(path, unwritten.join(QStringLiteral(", "))));
    }
    if (textResult()) {
        if (written > 0)
            out << QStringLiteral("Loaded %1: %2 written\n").arg(path, counted(written, "parameter"));
        else
            out << QStringLiteral("The controller already holds %1\n").arg(path);
        if (configureNeeded)
            out << configureNote;
    }
    // Reached only when the controller holds the whole profile, so only a full match is stored to
    // flash.
    if (parser.isSet(QStringLiteral("store"))) {
        QByteArray answer;
        if (!link.sendControllerCommand(ApplicationInterface::ControllerCommand::StoreToFlash, answer))
            return commandFailure(QStringLiteral("storing parameters to flash"), answer);
        if (textResult())
            out << "Stored parameters to flash.\n";
    }
    // "loaded" when anything was written, "unchanged" when the controller already held the
    // profile.
    QJsonObject result = resultObject(written > 0 ? QStringLiteral("loaded") : QStringLiteral("unchanged"));
    result.insert(QStringLiteral("profile"), path);
    result.insert(QStringLiteral("written"), written);
    result.insert(QStringLiteral("configureNeeded"), configureNeeded);
    result.insert(QStringLiteral("stored"), parser.isSet(QStringLiteral("store")));
    printResult(result);
    return ExitCode::Success;
}

ExitCode CommandLineTool::recordCommand()
{
    int seconds = 0;
    // Record needs a time limit; monitor does not.
    if (!readSeconds(seconds, true))
        return usageError(QStringLiteral("record needs --seconds N (a whole number above 0)"));
    const QString outPath = parser.value(QStringLiteral("out"));
    const bool toStandardOutput = outPath == QLatin1String("-");
    // Without --out the link keeps its own recording file and no path check is made here.
    if (parser.isSet(QStringLiteral("out"))) {
        const QString refusal = unwritablePath(outPath);
        if (!refusal.isEmpty())
            return fail(ExitCode::FileError, QStringLiteral("unable to open %1 for writing: %2").arg(outPath, refusal));
        // A recording is appended to an earlier one, never to another
        // kind of file that happens to have the name.
        if (!toStandardOutput && QFileInfo(outPath).size() > 0
            && RecordingReader::probe(outPath) == RecordingReader::Status::NotARecording)
            return fail(ExitCode::FileError,
                        QStringLiteral("%1 is not a recording; a recording is only appended to a recording or an "
                                       "empty file").arg(outPath));
        // The lines go to the descriptor the tool was given, as appended.
        link.setRecordingFilePath(toStandardOutput ? QStringLiteral("/dev/stdout")
                                                   : QFileInfo(outPath).absoluteFilePath());
    }

    // The link opens only after the output file has passed every check.
    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    // The file is opened before any job starts, so a file that cannot be
    // written leaves the bridge as it was.
    if (!link.startRecording())
        return fail(ExitCode::FileError, QStringLiteral("unable to open %1 for writing").arg(link.recordingFilePath()));
    // A failed start stops the recording and puts back any slots saved; the start's error is what
    // is reported, and the result of restoring is not.
    const ExitCode started = startJobs();
    if (started != ExitCode::Success) {
        link.stopRecording();
        restoreJobs();
        return started;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const bool kept = runFor(seconds);
    // Stopped before the error and the line count are read, so both describe the finished
    // recording.
    link.stopRecording();
    const QString written = link.recordingError();
    const quint64 lines = link.recordedLines();
    // The jobs are put back before any outcome is reported, so the bridge is restored also when
    // the recording failed.
    const ExitCode restored = restoreJobs();
    const QString shownPath = toStandardOutput ? QStringLiteral("standard output") : link.recordingFilePath();
    // Reports go in order of weight: a lost link, then a failed line, then a failure to put the
    // jobs back, then an interruption.
    if (!kept)
        return fail(ExitCode::NoDevice, QStringLiteral("the link closed while recording"));
    // The recording ended at its first failed line: the file holds the
    // lines before it, whole.
    if (!written.isEmpty())
        return fail(ExitCode::FileError, QStringLiteral("%1 recorded to %2 before: %3")
                                             .arg(counted(int(lines), "line"), shownPath, written));
    if (restored != ExitCode::Success)
        return restored;
    // For example, Ctrl+C after 12.3 s with 4500 lines gives "recording interrupted after 12.3 s:
    // 4500 lines recorded to FILE" and the Interrupted code.
    if (interrupted)
        return fail(ExitCode::Interrupted, QStringLiteral("recording interrupted after %1 s: %2 recorded to %3")
                                               .arg(QString::number(elapsed.elapsed() / 1000.0, 'f', 1))
                                               .arg(counted(int(lines), "line"), shownPath));
    // Standard output carries the recording itself.
    if (!toStandardOutput)
        out << "Recorded to " << link.recordingFilePath() << '\n';
    return ExitCode::Success;
}

ExitCode CommandLineTool::monitorCommand()
{
    int seconds = 0;
    // Without --seconds, seconds stays -1 and the monitor runs until it is interrupted or the
    // output fails.
    if (!readSeconds(seconds, false))
        return usageError(QStringLiteral("monitor: --seconds needs a whole number above 0"));

    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;

    QElapsedTimer clock;
    // Lines run from the start of monitoring to its end: reports that come
    // while the jobs are being set up or put back are not part of it (and
    // the tool's own set-up reads are not register changes).
    const auto emitLine = [this, &clock](QJsonObject object) {
        if (!clock.isValid() || out.status() != QTextStream::Ok)
            return;
        object.insert(QStringLiteral("ms"), clock.elapsed());
        out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
        // One line at a time, for whatever reads the pipe.
        errno = 0;
        out.flush();
        // A reader that closed the pipe (head) has taken what it wanted:
        // that ends the monitor as Ctrl+C does. Any other failed write
        // (a full disk) is an error.
        if (out.status() != QTextStream::Ok && errno == EPIPE)
            readerClosedOutput = true;
    };
    // Kept so that finish() can disconnect them: the lambdas refer to this call's clock and must
    // not run after it returns.
    QList<QMetaObject::Connection> connections;
    connections << connect(&link, &ApplicationInterface::touchDataSignal, this,
                           [emitLine](const QByteArray& touch) { emitLine(touchLine(touch)); });
    // Gesture reports shorter than two bytes are dropped, since gestureLine() reads two.
    connections << connect(&link, &ApplicationInterface::gestureDataSignal, this, [emitLine](const QByteArray& gesture) {
        if (gesture.size() >= 2)
            emitLine(gestureLine(gesture));
    });
    // The address is printed as hex text, the value as a number.
    connections << connect(&link, &ApplicationInterface::updateParameterSignal, this,
                           [emitLine](quint32 address, quint32 value) {
                               emitLine({{QStringLiteral("type"), QStringLiteral("register")},
                                         {QStringLiteral("address"), hex(address)},
                                         {QStringLiteral("value"), int(value)}});
                           });
    // The lines' lambdas hold the clock of this call.
    const auto finish = [&] {
        // The clock is invalidated before the jobs are put back, so reports that come while
        // restoring are not printed.
        clock.invalidate();
        const ExitCode restored = restoreJobs();
        for (const QMetaObject::Connection& connection : qAsConst(connections))
            disconnect(connection);
        return restored;
    };
    // A failed start still runs finish(), which puts back whatever slots were saved and drops the
    // connections.
    const ExitCode started = startJobs();
    if (started != ExitCode::Success) {
        finish();
        return started;
    }
    clock.start();
    const bool kept = runFor(seconds);
    const ExitCode restored = finish();
    // When the loop ended because the reader closed the pipe, restored is returned, and finish()
    // keeps a Success in spite of the stream's failed status.
    if (!kept)
        return fail(ExitCode::NoDevice, QStringLiteral("the link closed while monitoring"));
    // Interrupting is how a monitor without --seconds ends.
    return restored;
}

ExitCode CommandLineTool::flashCommand(const QStringList& arguments)
{
    if (arguments.size() != 1 || arguments.first().isEmpty())
        return usageError(QStringLiteral("flash needs FILE.hex"));
    int expectedMajor = -1;
    int expectedMinor = -1;
    // Needs exactly two dot-separated whole numbers, each 0 to 255: "1.5" gives 1 and 5; "1",
    // "1.2.3" and "1.256" are refused.
    if (parser.isSet(QStringLiteral("expect-version"))) {
        const QString text = parser.value(QStringLiteral("expect-version"));
        const QStringList parts = text.split(QLatin1Char('.'));
        bool majorOk = false;
        bool minorOk = false;
        if (parts.size() == 2) {
            expectedMajor = parts.at(0).toInt(&majorOk);
            expectedMinor = parts.at(1).toInt(&minorOk);
        }
        if (!majorOk || !minorOk || expectedMajor < 0 || expectedMajor > 255 || expectedMinor < 0
            || expectedMinor > 255)
            return usageError(QStringLiteral("--expect-version: '%1' is not a firmware version X.Y (each 0 to 255)")
                                  .arg(text));
    }

    // The whole file is read and checked before the link opens: a file that
    // cannot be used never gets as far as erasing the controller's program.
    const QString path = arguments.first();
    HexImage image;
    const bool forced = parser.isSet(QStringLiteral("force"));
    // Forced loading accepts the four problems that --force is documented to allow; checked
    // loading refuses them.
    const HexImage::Result loaded = image.load(path, forced ? HexImage::Load::Forced : HexImage::Load::Checked);
    switch (loaded.status) {
    case HexImage::Status::Loaded:
        break;
    // The file is opened again only to get the system's reason for the message.
    case HexImage::Status::CannotOpen: {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return fail(ExitCode::FileError, QStringLiteral("unable to open %1: %2").arg(path, file.errorString()));
    }
    case HexImage::Status::Cancelled:
    case HexImage::Status::InvalidFileName:
        return fail(ExitCode::FileError, QStringLiteral("%1: not a .hex file").arg(path));
    case HexImage::Status::NotIntelHex:
        return fail(ExitCode::FileError, QStringLiteral("%1: not an Intel HEX file (line %2 is an S-record)")
                                             .arg(path)
                                             .arg(loaded.line));
    case HexImage::Status::InvalidRecord:
    case HexImage::Status::NotARecord:
    case HexImage::Status::NoDataInRange:
        return fail(ExitCode::FileError, QStringLiteral("%1: %2").arg(path, loaded.message));
    // These four are refused only without --force, so the message says how to flash anyway.
    case HexImage::Status::NoEndOfFile:
    case HexImage::Status::DataAboveRange:
    case HexImage::Status::NoFirstRow:
    case HexImage::Status::NoInformationBlock:
        return fail(ExitCode::FileError, QStringLiteral("%1: %2; nothing was sent (--force flashes it anyway)")
                                             .arg(path, loaded.message));
    }
    // The loader's warning is printed to standard error unless --quiet.
    if (!loaded.warning.isEmpty() && !quiet)
        err << loaded.warning << '\n';

    const ExitCode opened = openLink();
    if (opened != ExitCode::Success)
        return opened;
    // As the window has before its update: the firmware identified (the
    // streams restart by device mode), and the job slots kept to put back.
    QByteArray answer;
    if (!link.identifyController(answer))
        return commandFailure(QStringLiteral("identification"), answer);
    // Empty when the answer has fewer than 8 bytes.
    const QString before = answer.size() >= 8
        ? QStringLiteral("%1.%2").arg(quint8(answer.at(4))).arg(quint8(answer.at(5)))
        : QString();
    // A kit that already runs the expected firmware is left alone: a
    // station can run the same command over every kit on the desk. Only an
    // application's identity counts; a bootloader's version says nothing of
    // the program.
    if (expectedMajor >= 0 && link.deviceMode() != ApplicationInterface::UnidentifiedDeviceMode
        && quint8(answer.at(4)) == expectedMajor && quint8(answer.at(5)) == expectedMinor) {
        if (textResult())
            out << QStringLiteral("Firmware version: %1 (already running; nothing flashed)\n").arg(before);
        // The skip result has the same fields as an update's: before and after are equal and the
        // steps are empty.
        QJsonObject result = resultObject(QStringLiteral("skipped"));
        result.insert(QStringLiteral("firmwareBefore"), before);
        result.insert(QStringLiteral("firmwareAfter"), before);
        result.insert(QStringLiteral("steps"), QJsonArray());
        printResult(result);
        return ExitCode::Success;
    }
    // Saved before the update, so that restoreJobs() has slots to put back afterwards.
    const ExitCode saved = saveJobs();
    if (saved != ExitCode::Success)
        return saved;

    const QString tool = QCoreApplication::applicationName();
    // %1 is used twice: for a tool named t the hint reads "run 't flash FILE.hex' again to finish
    // it, or 't flash --resume FILE.hex' on another computer".
    const QString finishHint =
        QStringLiteral("run '%1 flash FILE.hex' again to finish it, or '%1 flash --resume FILE.hex' on another computer")
            .arg(tool);
    // An identity that is no known application's may be a bootloader that
    // nothing here remembers: only --resume takes it as such.
    const bool unknownIdentity = link.deviceMode() == ApplicationInterface::UnidentifiedDeviceMode;
    FirmwareUpdateProcedure procedure(&link);
    procedure.setImage(image);
    procedure.setResume(parser.isSet(QStringLiteral("resume")));
    procedure.setFinishHint(finishHint);
    // The procedure polls this flag; it is set only while the StopSignals below lives.
    procedure.setStopRequest([] { return stopRequested.load(); });
    // The progress printer is told whether standard error is a terminal.
    ProgressPrinter progress(err, isatty(fileno(stderr)) == 1);
    if (!quiet) {
        connect(&procedure, &FirmwareUpdateProcedure::lineAddedSignal, &progress, &ProgressPrinter::lineAdded);
        connect(&procedure, &FirmwareUpdateProcedure::lastLineReplacedSignal, &progress,
                &ProgressPrinter::lastLineReplaced);
        connect(&procedure, &FirmwareUpdateProcedure::stepProgressSignal, &progress, &ProgressPrinter::stepProgress);
    }
    // The progress lines as the window's list ends up showing them, for the
    // JSON result.
    QJsonArray steps;
    // These two connections are made with or without --quiet, so the JSON result always has the
    // steps; a replaced line takes the place of the last one, or is added when there is none yet.
    connect(&procedure, &FirmwareUpdateProcedure::lineAddedSignal, this,
            [&steps](const QString& line) { steps.append(line); });
    connect(&procedure, &FirmwareUpdateProcedure::lastLineReplacedSignal, this, [&steps](const QString& line) {
        if (steps.isEmpty())
            steps.append(line);
        else
            steps.replace(steps.size() - 1, line);
    });
    QJsonObject result;
    result.insert(QStringLiteral("firmwareBefore"), before);
    FirmwareUpdateProcedure::Outcome outcome;
    {
        // Ctrl+C ends the update where the controller can be left in a
        // known state, not in the middle of a row.
        StopSignals stopSignals;
        // The signal handlers are put back as soon as run() returns, before the progress is
        // finished.
        outcome = procedure.run();
    }
    progress.finish();

    result.insert(QStringLiteral("steps"), steps);
    // The failure's JSON result carries the steps too.
    const auto failed = [&](ExitCode code, const QString& message) {
        const ExitCode returned = fail(code, message);
        QJsonObject failure = resultObject(code == ExitCode::Interrupted ? QStringLiteral("interrupted")
                                                                         : QStringLiteral("failed"));
        for (auto it = result.constBegin(); it != result.constEnd(); ++it)
            failure.insert(it.key(), it.value());
        failure.insert(QStringLiteral("exitCode"), int(code));
        failure.insert(QStringLiteral("error"), message);
        failure.insert(QStringLiteral("stillInBootloader"), procedure.stillInBootloader());
        printResult(failure);
        return returned;
    };
    if (outcome != FirmwareUpdateProcedure::Outcome::Updated) {
        // Where the controller was left, and what to do about it.
        QString where;
        // A controller that may still be in its bootloader is left with its
        // jobs stopped, as the window leaves it: a job would read the
        // bootloader's registers.
        if (!procedure.stillInBootloader() && !unknownIdentity)
            restoreJobs();
        else
            jobs.forgetSlots();
        // The message tells where the controller was left: running as before, in its bootloader
        // with no working program, or in its bootloader with its program untouched.
        if (!procedure.stillInBootloader()) {
            where = QStringLiteral("the controller runs its program as before");
        } else {
            where = procedure.leftWithoutProgram()
                ? QStringLiteral("the controller has no working program until an update completes: ") + finishHint
                : QStringLiteral("the controller waits in its bootloader with its program untouched (it starts again "
                                 "when powered off and on): ")
                    + finishHint;
        }
        // An interruption returns the Interrupted code; any other outcome short of Updated is a
        // verification failure.
        if (outcome == FirmwareUpdateProcedure::Outcome::Interrupted)
            return failed(ExitCode::Interrupted, QStringLiteral("firmware update interrupted: %1").arg(where));
        QString message = QStringLiteral("firmware update failed: %1").arg(procedure.lastLine());
        // The failure names the procedure's last line, adds where the controller was left when it
        // is still in the bootloader, and otherwise points to --resume for an identity no
        // application has, unless --resume was already given.
        if (procedure.stillInBootloader())
            message += QStringLiteral("; ") + where;
        else if (unknownIdentity && !parser.isSet(QStringLiteral("resume")))
            message += QStringLiteral("; the controller answers as no known application: it may be waiting in its "
                                      "bootloader from an update that did not finish, which '%1 flash --resume "
                                      "FILE.hex' finishes")
                           .arg(tool);
        return failed(ExitCode::VerificationFailure, message);
    }
    // After a successful update the jobs are put back first; a failure to do so returns here, and
    // finish() then prints the failure object, without the steps.
    const ExitCode restored = restoreJobs();
    if (restored != ExitCode::Success)
        return restored;
    const QByteArray information = procedure.newFirmwareInformation();
    // The first two bytes of the new firmware information are the major and minor version.
    const QString after = QStringLiteral("%1.%2").arg(quint8(information.at(0))).arg(quint8(information.at(1)));
    result.insert(QStringLiteral("firmwareAfter"), after);
    // firmwareAfter is already in result, so the failure object shows the version actually
    // running.
    if (expectedMajor >= 0 && (quint8(information.at(0)) != expectedMajor || quint8(information.at(1)) != expectedMinor))
        return failed(ExitCode::VerificationFailure, QStringLiteral("the controller runs firmware %1 after the update, "
                                                                    "not %2.%3")
                                                         .arg(after)
                                                         .arg(expectedMajor)
                                                         .arg(expectedMinor));
    if (textResult())
        out << QStringLiteral("Firmware version: %1\n").arg(after);
    // The success object carries the same fields as a failure's: firmwareBefore, steps and
    // firmwareAfter.
    QJsonObject updated = resultObject(QStringLiteral("updated"));
    for (auto it = result.constBegin(); it != result.constEnd(); ++it)
        updated.insert(it.key(), it.value());
    printResult(updated);
    return ExitCode::Success;
}

ExitCode CommandLineTool::replayCommand(const QStringList& arguments)
{
    if (arguments.size() != 1 || arguments.first().isEmpty())
        return usageError(QStringLiteral("replay needs FILE.csv"));
    double speed = 1.0;
    if (parser.isSet(QStringLiteral("speed"))) {
        bool ok = false;
        speed = parser.value(QStringLiteral("speed")).toDouble(&ok);
        // Accepts 0 or a factor in the replay source's range. A NaN fails every comparison and is
        // refused too.
        if (!ok || !(speed == 0 || (speed >= ReplaySource::MinSpeed && speed <= ReplaySource::MaxSpeed)))
            return usageError(QStringLiteral("replay: --speed needs 0 or a factor from 0.25 to 8"));
    }
    int only = -1;
    if (parser.isSet(QStringLiteral("session"))) {
        bool ok = false;
        // Session numbers count from 1 on the command line and from 0 here: "1" becomes 0, while
        // "0" becomes -1 and is refused.
        only = parser.value(QStringLiteral("session")).toInt(&ok) - 1;
        if (!ok || only < 0)
            return usageError(QStringLiteral("replay: --session needs a session number from 1"));
    }

    const QString path = arguments.first();
    RecordingReader reader;
    switch (reader.load(path)) {
    case RecordingReader::Status::CannotOpen:
        return fail(ExitCode::FileError, QStringLiteral("unable to open %1: %2").arg(path, reader.errorString()));
    case RecordingReader::Status::Empty:
        return fail(ExitCode::FileError, QStringLiteral("%1: an empty file, not a recording").arg(path));
    case RecordingReader::Status::NotARecording:
        return fail(ExitCode::FileError, QStringLiteral("%1: not a recording (no line is one that record writes)")
                                             .arg(path));
    case RecordingReader::Status::Read:
        break;
    }
    const int sessions = reader.sessions().size();
    // For example, a file with 2 sessions and --session 3 gives only 2, which is not below 2, so
    // the file's session count is printed.
    if (only >= sessions)
        return usageError(QStringLiteral("replay: %1 holds %2").arg(path, counted(sessions, "session")));
    // Unreadable lines are skipped, not fatal: said once, with the first of them.
    if (!reader.damagedLines().isEmpty()) {
        // Only the first unreadable line is described; the rest are counted.
        const RecordingReader::DamagedLine& first = reader.damagedLines().first();
        err << QCoreApplication::applicationName() << ": " << path << ": skipped "
            << counted(reader.damagedLines().size(), "unreadable line") << " (line " << first.line << ": "
            << first.reason << ")\n";
        err.flush();
    }

    // The sessions' touch packets one after the other, each session at its
    // recorded pace times the speed from its first packet on (no pauses at
    // speed 0). What is printed waits in the stream's buffer while the
    // packets come faster than a reader could follow them; before a pause
    // it is written out, so that a paced replay shows each line at its time.
    ReplayPrinter printer(out);
    stopRequested.store(false);
    StopSignals stopSignals;
    // Called after each write: a failed stream stops the replay, and errno, cleared before each
    // write, tells a closed pipe (not an error for finish()) from any other failure.
    const auto wrote = [this] {
        if (out.status() == QTextStream::Ok)
            return true;
        if (errno == EPIPE)
            readerClosedOutput = true;
        return false;
    };
    // The range is the one session asked for, or every session in order.
    const int firstSession = only >= 0 ? only : 0;
    const int lastSession = only >= 0 ? only : sessions - 1;
    QElapsedTimer clock;
    bool going = true;
    for (int session = firstSession; going && session <= lastSession; ++session) {
        const RecordingReader::Session& s = reader.sessions().at(session);
        const int end = s.firstPacket + s.packetCount;
        // Each session's clock starts at its own first packet, so the gap between two sessions is
        // never waited out.
        const qint64 startMs = reader.msAt(s.firstPacket);
        clock.start();
        for (int i = s.firstPacket; i < end; ++i) {
            const RecordingReader::Kind kind = reader.kindAt(i);
            // Only touch packets are printed; any other packet is passed over without pacing.
            if (kind != RecordingReader::Kind::OneFinger && kind != RecordingReader::Kind::TwoFingers)
                continue;
            if (speed > 0) {
                // For example, a packet 500 ms after the session's first is due at 250 ms at speed
                // 2 and at 2000 ms at speed 0.25.
                const qint64 dueMs = qint64(double(reader.msAt(i) - startMs) / speed);
                // Output is flushed only when the replay is ahead of time, so packets printed one
                // after another stay in the buffer.
                if (clock.elapsed() < dueMs) {
                    errno = 0;
                    out.flush();
                    if (!wrote()) {
                        going = false;
                        break;
                    }
                    // In short sleeps, so that Ctrl+C is answered at once.
                    while (!stopRequested.load() && clock.elapsed() < dueMs)
                        QThread::msleep(ulong(qBound(qint64(1), dueMs - clock.elapsed(), qint64(50))));
                }
            }
            // A stop is looked at after the wait and before the packet is printed, so the packet
            // that was waiting is not printed.
            if (stopRequested.load()) {
                going = false;
                break;
            }
            errno = 0;
            printer.print(reader.packet(i));
            if (!wrote()) {
                going = false;
                break;
            }
        }
    }
    // The final flush is made only when nothing ended the replay early.
    if (going) {
        errno = 0;
        out.flush();
        wrote();
    }
    // A replay stopped by a signal returns the Interrupted code with the number of touch reports
    // printed; one ended by a closed pipe returns Success, which finish() keeps.
    if (stopRequested.load())
        return fail(ExitCode::Interrupted,
                    QStringLiteral("replay interrupted after %1").arg(counted(printer.printed(), "touch report")));
    return ExitCode::Success;
}
