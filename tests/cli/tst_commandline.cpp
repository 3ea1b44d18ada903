/*
 * Runs the padscope-cli-demo executable as a child process and checks its exit code, standard
 * output and standard error against exact texts or whole-text patterns. Most tests go through run,
 * which strips the simulated kit's settings and the logging rules from the inherited environment,
 * points XDG_CONFIG_HOME into the shared temporary folder, applies a row's NAME=value settings on
 * top and collects what the child left. Helpers build inputs from the firmware sample and from
 * saved profiles: a HEX file with one changed byte, profiles with one edited parameter, and
 * reference flash contents computed with srec_cat. Tests that must signal the tool, give it a
 * pseudo-terminal or start the simulated kit on a serial port start their own QProcess instead.
 * Files written to the shared folder stay there until the test object is destroyed, so later tests
 * can see them.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The 3.0 sample image that every full-update test flashes; its expected progress is UpdateLines
// and its expected standard output is "Firmware version: 3.0". FIRMWARE_FIXTURES is a build-time
// string literal, joined to the file name by literal concatenation.
const QString NewImage = QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex");

// What a whole update of the kit's factory firmware 2.16 to 3.0 reports,
// after the line that names the sample's bytes outside the program range.
const QStringList UpdateLines = {
    QStringLiteral("Not programmed, outside 0x7c0 to 0x3fff: 4 bytes from 0x0 to 0x3 (the bootloader's rows), 4 "
                   "bytes from 0x300000 to 0x300003 (outside program memory)"),
    QStringLiteral("Starting bootloading procedure:"),
    QStringLiteral("Firmware Information:"),
    QStringLiteral("Firmware Version: 2.16"),
    QStringLiteral("Application ID: 32"),
    QStringLiteral("Reading current firmware information complete"),
    QStringLiteral("Entered bootloader complete"),
    QStringLiteral("Bootloader Firmware Information:"),
    QStringLiteral("Firmware Version: 1.0"),
    QStringLiteral("Application ID: 177"),
    QStringLiteral("Checking firmware information complete complete"),
    QStringLiteral("Parsing .hex file complete"),
    QStringLiteral("Unlocked flash control complete"),
    QStringLiteral("Erasing memory 100 percent complete"),
    QStringLiteral("Writing memory 100 percent complete"),
    QStringLiteral("Exit bootloader complete"),
    QStringLiteral("Firmware Information:"),
    QStringLiteral("Firmware Version: 3.0"),
    QStringLiteral("Application ID: 32"),
    QStringLiteral("Reading firmware information complete"),
    QStringLiteral("All steps complete - firmware updated successfully"),
};

}

// padscope-cli-demo run as a script runs it: a table of invocations with the
// kit's own start-up faults, each checked for its exit code and for the whole
// of standard output and standard error.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test; every helper and many data rows write into dir, so a folder that
    // could not be made stops the whole run here.
    void initTestCase();
    // Rows of invocation: arguments, NAME=value environment settings, the expected exit code and
    // two whole-text regular expressions, one for standard output and one for standard error.
    void invocation_data();
    void invocation();
    void recordWritesTheRecordingLines();
    void monitorPrintsOneJsonObjectPerLine();
    void replayPrintsTheRecordedTouches_data();
    void replayPrintsTheRecordedTouches();
    void replayPrintsAKnownText_data();
    void replayPrintsAKnownText();
    void profileSaveAndCompare();
    void profileOfEveryModeRoundTrips_data();
    void profileOfEveryModeRoundTrips();
    void profileLoadWritesOnlyWhatAPanelCould_data();
    void profileLoadWritesOnlyWhatAPanelCould();
    void failedWritesAreErrors_data();
    void failedWritesAreErrors();
    void nothingIsReplacedOrCreated();
    void recordInterruptedSaysHowMuchWasRecorded();
    void manPageShowsEachCommandWhole();
    void serialLinkToTheKitOnAPseudoTerminal();
    void verboseShowsTheProtocolLines_data();
    void verboseShowsTheProtocolLines();
    void flashShowsTheRunningStepOnATerminal();
    void interruptedUpdateFinishedByASecondRun_data();
    void interruptedUpdateFinishedByASecondRun();
    void imagesCheckedBeforeAnythingIsErased_data();
    void imagesCheckedBeforeAnythingIsErased();
    void flashStoppedBySignal_data();
    void flashStoppedBySignal();
    void ignoredInterruptStaysIgnored_data();
    void ignoredInterruptStaysIgnored();

private:
    // What one run of the tool left behind; out and err are decoded as UTF-8 only after the child
    // has finished.
    struct Result
    {
        // Stays -1 when the run hit its timeout and was killed; run sets -2 when the child ended
        // by a signal instead of exiting.
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs the tool once with the given arguments. Each environment entry is NAME=value and wins
    // over the defaults run sets. A non-empty standardOutputFile receives standard output, and out
    // then stays empty.
    Result run(const QStringList& arguments, const QStringList& environment = {}, int timeoutMs = 15000,
               const QString& standardOutputFile = QString());
    // The sample image with one data byte changed in line 100, so that its
    // checksum no longer adds up.
    QString corruptHexFile();
    // A profile saved from the kit in a device mode, with one parameter's
    // value changed (none when name is empty), as a file; empty on failure.
    QString savedProfile(const QString& mode, const QString& name = QString(), int value = 0);
    // srec_cat (Debian package srecord), the reference for HEX files: true
    // when it ran and succeeded; what it said on standard error in said.
    bool srecCat(const QStringList& arguments, QString* said = nullptr);
    // The kit's 16 KiB flash holding what srec_cat reads from the HEX file
    // in the programmable range, over the factory image's bootloader rows.
    QByteArray flashWith(const QString& hexFile, const QByteArray& over);

    // One folder for the whole test run, made with the object and removed with it, so files one
    // test writes (recordings, the config folder run points at) remain visible to the tests after
    // it.
    QTemporaryDir dir;
};

TestCommandLine::Result TestCommandLine::run(const QStringList& arguments, const QStringList& environment,
                                            int timeoutMs, const QString& standardOutputFile)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clears the variables the tests use to set up the simulated kit, and the logging rules, so
    // that none leaks in from the shell that runs the tests; a test gets them only through its
    // environment list.
    for (const char* name : {"KITSIM_DEVICE_MODE", "KITSIM_UNPLUGGED", "KITSIM_SILENT", "KITSIM_I2C_STATUS",
                             "KITSIM_ERASE_ERROR", "KITSIM_FLASH_FILE", "QT_LOGGING_RULES"})
        env.remove(QLatin1String(name));
    // The remembered bootloader identities stay with the test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // Each entry splits at its first '=': "QT_LOGGING_RULES=padscope.protocol.debug=true" sets
    // QT_LOGGING_RULES to "padscope.protocol.debug=true". Inserted after the defaults, an
    // XDG_CONFIG_HOME entry replaces the folder set above.
    for (const QString& setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    if (!standardOutputFile.isEmpty())
        process.setStandardOutputFile(standardOutputFile, QIODevice::Append);
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), arguments);
    Result result;
    // A run that outlasts timeoutMs is killed and reaped, and the result keeps exit code -1 with
    // empty texts, which no expectation in the tables matches.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash or a death by signal reads as -2, so it can never pass for the exit code a row
    // expects.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Both pipes are read only after the child has finished; QProcess buffers their contents in
    // the meantime.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString TestCommandLine::corruptHexFile()
{
    // Returns an empty path when the sample cannot be read or the copy cannot be written; the row
    // that uses the path then fails on its expected message.
    QFile sample(NewImage);
    if (!sample.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> records = sample.readAll().split('\n');
    records[99][12] = records[99][12] == '0' ? '1' : '0';
    const QString path = dir.filePath(QStringLiteral("corrupt.hex"));
    QFile corrupt(path);
    // The records are joined with the same '\n' they were split at, so every other line, and a
    // final newline if the sample had one, is kept exactly.
    if (!corrupt.open(QIODevice::WriteOnly) || corrupt.write(records.join('\n')) < 0)
        return QString();
    return path;
}

QString TestCommandLine::savedProfile(const QString& mode, const QString& name, int value)
{
    // The name keeps every combination apart: mode "7", name "filter size", value 9 gives
    // mode7-filter_size-9.json, while an unedited save of mode 1 gives mode1--0.json.
    const QString path = dir.filePath(QStringLiteral("mode%1-%2-%3.json").arg(mode, QString(name).replace(' ', '_')).arg(value));
    // The profile is saved by the tool itself, from a kit set to that device mode, through run's
    // cleared environment.
    const Result saved = run({"profile", "save", path}, {QStringLiteral("KITSIM_DEVICE_MODE=") + mode});
    // A failed save gives an empty path; a successful save with no parameter to edit returns the
    // path as saved.
    if (saved.exitCode != 0 || name.isEmpty())
        return saved.exitCode == 0 ? path : QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray list = root.value(QStringLiteral("parameters")).toArray();
    bool found = false;
    // Every parameter with that name takes the value, not only the first; found records whether
    // any did.
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject parameter = list.at(i).toObject();
        if (parameter.value(QStringLiteral("name")).toString() == name) {
            parameter.insert(QStringLiteral("value"), value);
            list.replace(i, parameter);
            found = true;
        }
    }
    root.insert(QStringLiteral("parameters"), list);
    // A name the profile does not hold returns an empty path, although the file has already been
    // saved unedited at that path.
    if (!found || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // Replaces the saved text with indented JSON holding the edited value.
    file.write(QJsonDocument(root).toJson());
    return path;
}

void TestCommandLine::initTestCase()
{
    // A temporary folder that could not be made stops all tests here, since the helpers and many
    // rows write into it.
    QVERIFY(dir.isValid());
}

bool TestCommandLine::srecCat(const QStringList& arguments, QString* said)
{
    QProcess process;
    // srec_cat is looked up on PATH; when it cannot start, waitForFinished returns false and so
    // does this helper.
    process.start(QStringLiteral("srec_cat"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    // simplified() joins srec_cat's wrapped lines into one line of single spaces, so a phrase
    // split across two lines still matches a contains() check.
    if (said)  // its lines are wrapped
        *said = QString::fromUtf8(process.readAllStandardError()).simplified();
    // Only a zero exit code counts as success; said is filled whenever srec_cat exited normally,
    // whether it succeeded or not.
    return process.exitCode() == 0;
}

QByteArray TestCommandLine::flashWith(const QString& hexFile, const QByteArray& over)
{
    const QString binary = dir.filePath(QStringLiteral("reference.bin"));
    // Removed first so that a file left by an earlier call is never read as this call's output.
    QFile::remove(binary);
    // -crop keeps 0x7C0 up to 0x4000, -offset -0x7C0 moves that range to address 0, -fill 0xFF 0
    // 0x3840 fills every gap there with 0xFF, and -binary writes raw bytes: 0x4000 - 0x7C0 =
    // 0x3840 bytes, one per address from 0x7C0 on.
    if (!srecCat({hexFile, QStringLiteral("-intel"), QStringLiteral("-crop"), QStringLiteral("0x7C0"),
                  QStringLiteral("0x4000"), QStringLiteral("-offset"), QStringLiteral("-0x7C0"), QStringLiteral("-fill"),
                  QStringLiteral("0xFF"), QStringLiteral("0"), QStringLiteral("0x3840"), QStringLiteral("-o"), binary,
                  QStringLiteral("-binary")}))
        return QByteArray();
    QFile file(binary);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The first 0x7C0 bytes of over stand for the bootloader rows: 0x7C0 + 0x3840 = 0x4000 bytes,
    // the 16 KiB compared byte for byte after an update. An over shorter than 0x7C0 bytes gives a
    // shorter result.
    return over.left(0x7C0) + file.readAll();
}

void TestCommandLine::invocation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("exitCode");
    // Whole-text patterns (anchored at both ends, . matches new lines).
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // An empty pattern; anchored, it matches only empty output.
    const QString none = QStringLiteral("");
    // Usage errors end with a pointer to --help; the parentheses are escaped because the whole
    // string is used as a pattern.
    const QString usage = QStringLiteral("padscope-cli-demo: %1 \\(see --help\\)\n");
    // Other errors carry only the program's name before the message; %1 receives pattern text, so
    // file paths are escaped before they go in.
    const QString error = QStringLiteral("padscope-cli-demo: %1\n");
    const QStringList plain;
    // Rows with this setting expect exit 3 and "no bridge found" from commands that need the kit,
    // while list, replay and file checks still succeed or fail on their own.
    const QStringList unplugged{QStringLiteral("KITSIM_UNPLUGGED=1")};
    // With this setting a read gets no answer and the tool gives up after 3 s with exit 4.
    const QStringList silent{QStringLiteral("KITSIM_SILENT=1")};
    // With this setting the exchanges end in controller error status 0x5 and exit 5; info and
    // command already fail at identification.
    const QStringList failing{QStringLiteral("KITSIM_I2C_STATUS=5")};

    // Success paths.
    QTest::newRow("help") << QStringList{"--help"} << plain << 0
                          << "Usage: .*padscope-cli-demo \\[options\\] command \\[arguments\\]\n.*"
                             "--serial <PORT>.*Commands:\n.*  monitor \\[--seconds N\\].*Exit codes:\n  0  success\n"
                             "  2  usage error.*\n  3  no device.*\n  4  no answer.*\n  5  controller error status.*\n"
                             "  6  file error.*\n  7  verification failure.*\n"
                          << none;
    // The dots are escaped, so only this exact version text matches.
    QTest::newRow("version") << QStringList{"--version"} << plain << 0 << "padscope-cli-demo 1\\.2\\.0\n" << none;
    // The simulated bridge is listed first; after it the pattern admits any number of serial port
    // lines, since the ports depend on the machine running the tests.
    QTest::newRow("list") << QStringList{"list"} << plain << 0
                          << "bridge 1209:7300 kitsim:bridge KS0001 1\\.00 Tarvex USB/I2C Bridge \\(simulated\\)\n"
                             "(serial [^\n]*\n)*"
                          << none;
    // The keys are expected in alphabetical order, the whole object on one line; serialPorts may
    // hold anything, the machine's own ports.
    QTest::newRow("list json") << QStringList{"list", "--json"} << plain << 0
                               << "\\{\"bridges\":\\[\\{\"manufacturer\":\"Tarvex\",\"path\":\"kitsim:bridge\","
                                  "\"product\":\"0x7300\",\"productName\":\"USB/I2C Bridge \\(simulated\\)\","
                                  "\"release\":\"1\\.00\",\"serialNumber\":\"KS0001\",\"vendor\":\"0x1209\"\\}\\],\"serialPorts\":\\[.*\\]\\}\n"
                               << none;
    // Unplugged, list still succeeds, with serial lines alone and no bridge line.
    QTest::newRow("list, kit unplugged") << QStringList{"list"} << unplugged << 0 << "(serial [^\n]*\n)*" << none;
    // The default simulated kit: device mode 1, layout B, application identifier 0x20, firmware
    // 2.16, the identity later profile tests rely on.
    QTest::newRow("info") << QStringList{"info"} << plain << 0
                          << "Device mode: 1\nLayout: B\nApplication identifier: 0x20\nFirmware version: 2.16\n"
                          << none;
    // Mode 7 changes the layout and the identifier but not the firmware version.
    QTest::newRow("info, mode 7") << QStringList{"info"} << QStringList{"KITSIM_DEVICE_MODE=7"} << 0
                                  << "Device mode: 7\nLayout: C\nApplication identifier: 0x6f\nFirmware version: 2.16\n"
                                  << none;
    // An identifier that no known application answers with: identified is false, and the object
    // already names the command that would finish an interrupted update, while waitingInBootloader
    // stays false.
    QTest::newRow("info json, unknown firmware")
        << QStringList{"info", "--json"} << QStringList{"KITSIM_DEVICE_MODE=unknown"} << 0
        << "\\{\"applicationIdentifier\":\"0xa5\",\"deviceMode\":8,"
           "\"finishUpdate\":\"padscope-cli-demo flash --resume FILE.hex\",\"firmwareVersion\":\"2.16\",\"identified\":false,"
           "\"layout\":\"B\",\"mayBeWaitingInBootloader\":true,\"waitingInBootloader\":false\\}\n"
        << none;
    // COUNT is hexadecimal: 0B asks for eleven registers from 0x20, and eleven values come back,
    // printed in hexadecimal without padding.
    QTest::newRow("read") << QStringList{"read", "20", "0B"} << plain << 0
                          << "0x9 0x6 0x8 0x28 0x28 0x85 0x2 0xa 0x5 0xa 0x0\n" << none;
    // Three registers come back as decimal JSON numbers 9, 6 and 8, the same first values as the
    // text row's 0x9 0x6 0x8.
    QTest::newRow("read json") << QStringList{"read", "--json", "20", "3"} << plain << 0
                               << "\\{\"address\":\"0x20\",\"values\":\\[9,6,8\\]\\}\n" << none;
    QTest::newRow("write one byte") << QStringList{"write", "20", "9"} << plain << 0
                                    << "Wrote 1 byte to address 0x20\\.\n" << none;
    // A byte argument may hold several bytes separated by blanks, and an empty argument adds none:
    // "1 2", "" and "ff" make 3 bytes.
    QTest::newRow("write, blanks between bytes") << QStringList{"write", "20", "1 2", "", "ff"} << plain << 0
                                                 << "Wrote 3 bytes to address 0x20\\.\n" << none;
    QTest::newRow("command baseline") << QStringList{"command", "baseline"} << plain << 0
                                      << "Baselined controller\\.\n" << none;
    QTest::newRow("command baseline, mode 7") << QStringList{"command", "baseline"}
                                              << QStringList{"KITSIM_DEVICE_MODE=7"} << 0
                                              << "Baselined controller\\.\n" << none;
    QTest::newRow("command configure") << QStringList{"command", "configure"} << plain << 0
                                       << "Configured controller\\.\n" << none;
    QTest::newRow("command store") << QStringList{"command", "store"} << plain << 0
                                   << "Stored parameters to flash\\.\n" << none;
    // Restore adds a second line asking for the controller to be hotplugged.
    QTest::newRow("command restore") << QStringList{"command", "restore"} << plain << 0
                                     << "Restored default parameters\\.\nHotplug controller to complete restoration\\.\n"
                                     << none;
    // Every progress line as the update window lists it, the new version on
    // standard output.
    QTest::newRow("flash") << QStringList{"flash", NewImage} << plain << 0 << "Firmware version: 3\\.0\n"
                           << QRegularExpression::escape(UpdateLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // A bootloader that refuses every erase: the update stops after the
    // row's fourth try, with one error line after the progress.
    QTest::newRow("flash, every erase fails")
        << QStringList{"flash", NewImage} << QStringList{"KITSIM_ERASE_ERROR=6"} << 7 << none
        << QRegularExpression::escape(UpdateLines.mid(0, UpdateLines.indexOf("Erasing memory 100 percent complete"))
                                          .join(QLatin1Char('\n')))
               + "\nErasing memory 0 percent complete\n(Flash Erase Fail error detected\n \n){4}"
                 "Failed to complete erasing memory\n"
               + error.arg("firmware update failed: Failed to complete erasing memory; the controller waits in its "
                           "bootloader with its program untouched \\(it starts again when powered off and on\\): "
                           "run 'padscope-cli-demo flash FILE\\.hex' again to finish it, or 'padscope-cli-demo "
                           "flash --resume FILE\\.hex' on another computer");

    // Usage errors: refused before the link is opened.
    QTest::newRow("no command") << QStringList{} << plain << 2 << none << usage.arg("no command given");
    // Each usage row expects exit 2 and nothing on standard output.
    QTest::newRow("unknown command") << QStringList{"frob"} << plain << 2 << none
                                     << usage.arg("unknown command 'frob'");
    // Unknown options are reported in their own wording, with a capital letter and a full stop,
    // inside the same usage template.
    QTest::newRow("unknown option") << QStringList{"--bogus", "info"} << plain << 2 << none
                                    << usage.arg("Unknown option 'bogus'\\.");
    QTest::newRow("extra argument") << QStringList{"info", "now"} << plain << 2 << none
                                    << usage.arg("info: unexpected argument 'now'");
    // The message lists every command that accepts --json; any command outside that list is
    // refused even when the rest of its arguments are valid.
    QTest::newRow("json where none is made") << QStringList{"command", "--json", "baseline"} << plain << 2 << none
                                             << usage.arg("command: --json is for list, info, read, profile compare, "
                                                          "quality, flash, write and profile load");
    QTest::newRow("quiet where nothing is said") << QStringList{"info", "--quiet"} << plain << 2 << none
                                                 << usage.arg("info: --quiet is for flash, write and profile load");
    // Not an error: write accepts --json and reports bytes, device serial, outcome and elapsed
    // seconds; [0-9.e-]+ admits a decimal or an exponent form of the time.
    QTest::newRow("write, json result") << QStringList{"write", "--json", "20", "1", "2"} << plain << 0
                                        << "\\{\"address\":\"0x20\",\"bytes\":2,\"device\":\"KS0001\","
                                           "\"outcome\":\"written\",\"seconds\":[0-9.e-]+\\}\n"
                                        << none;
    QTest::newRow("read without count") << QStringList{"read", "20"} << plain << 2 << none
                                        << usage.arg("read needs ADDR and COUNT");
    QTest::newRow("read, an extra argument") << QStringList{"read", "20", "1", "extra"} << plain << 2 << none
                                             << usage.arg("read: unexpected argument 'extra'");
    // Address and count are checked together: 2 registers from 0xff would need register 0x100.
    QTest::newRow("read past register 0xff") << QStringList{"read", "ff", "2"} << plain << 2 << none
                                             << usage.arg("read: 2 registers from 0xff run past the last register 0xff");
    // 3 bytes from 0xfe would reach 0x100, one past the last register.
    QTest::newRow("write past register 0xff") << QStringList{"write", "fe", "1", "2", "3"} << plain << 2 << none
                                              << usage.arg("write: 3 bytes from 0xfe run past the last register 0xff");
    QTest::newRow("--force for info") << QStringList{"info", "--force"} << plain << 2 << none
                                      << usage.arg("info: --force is for flash");
    // Addresses are hexadecimal digits, one byte at most: G1 is not hexadecimal, and 1ff in the
    // next row is above 0xff.
    QTest::newRow("read, address not hex") << QStringList{"read", "G1", "1"} << plain << 2 << none
                                           << usage.arg("read: unable to process starting address 'G1' "
                                                        "\\(hexadecimal, 0 to ff\\)");
    QTest::newRow("read, address above a byte") << QStringList{"read", "1ff", "1"} << plain << 2 << none
                                                << usage.arg("read: unable to process starting address '1ff' "
                                                             "\\(hexadecimal, 0 to ff\\)");
    // Count 100 is hexadecimal 0x100 = 256, above one byte, so it fails the parse before the
    // per-answer limit below is checked.
    QTest::newRow("read, count above a byte") << QStringList{"read", "20", "100"} << plain << 2 << none
                                              << usage.arg("read: unable to process bytes to read '100' "
                                                           "\\(hexadecimal, 1 to ff\\)");
    // One answer of the bridge carries at most 251 values (its length byte
    // also counts four header bytes).
    QTest::newRow("read, more than one answer carries") << QStringList{"read", "0", "ff"} << plain << 2 << none
                                                        << usage.arg("read: more than 251 registers for one read");
    // Zero registers fails the same parse as a count above a byte: the accepted range is 1 to ff.
    QTest::newRow("read, no registers") << QStringList{"read", "20", "0"} << plain << 2 << none
                                        << usage.arg("read: unable to process bytes to read '0' "
                                                     "\\(hexadecimal, 1 to ff\\)");
    // An address without any bytes is refused before any byte would be parsed.
    QTest::newRow("write without bytes") << QStringList{"write", "20"} << plain << 2 << none
                                         << usage.arg("write: no bytes to write to address 0x20");
    // The bytes are quoted as given, joined by a blank: arguments "1" and "zz" appear as '1 zz'.
    QTest::newRow("write, byte not hex") << QStringList{"write", "20", "1", "zz"} << plain << 2 << none
                                         << usage.arg("write: unable to process writing bytes '1 zz' "
                                                      "\\(hexadecimal, 0 to ff each\\)");
    // 59 arguments of "1" after the address, one more than the 58 bytes a single write carries.
    QTest::newRow("write, too many bytes") << (QStringList{"write", "20"} + QVector<QString>(59, QStringLiteral("1")).toList())
                                           << plain << 2 << none
                                           << usage.arg("write: more than 58 bytes for one write");
    QTest::newRow("command unknown") << QStringList{"command", "reboot"} << plain << 2 << none
                                     << usage.arg("command: 'reboot' is not one of baseline, configure, store, "
                                                  "restore");
    // Serial options are accepted only together with --serial.
    QTest::newRow("serial option without serial") << QStringList{"--baud", "9600", "info"} << plain << 2 << none
                                                  << usage.arg("--baud needs --serial");
    // Mark is refused; the accepted parity names are None, Even and Odd, and the serial test
    // passes "even" in lower case.
    QTest::newRow("serial parity not offered") << QStringList{"--serial", "ttyUSB0", "--parity", "Mark", "info"}
                                               << plain << 2 << none
                                               << usage.arg("--parity: 'Mark' is not one of None, Even, Odd");
    // record requires --seconds, while for monitor --seconds is optional but, when given, must be
    // above 0.
    QTest::newRow("record without seconds") << QStringList{"record"} << plain << 2 << none
                                            << usage.arg("record needs --seconds N \\(a whole number above 0\\)");
    QTest::newRow("monitor, zero seconds") << QStringList{"monitor", "--seconds", "0"} << plain << 2 << none
                                           << usage.arg("monitor: --seconds needs a whole number above 0");
    // --store belongs only to profile load.
    QTest::newRow("store without profile load") << QStringList{"command", "--store", "baseline"} << plain << 2
                                                << none << usage.arg("command: --store is for profile load");
    // profile compare without a file names all three subcommands in its message.
    QTest::newRow("profile without file") << QStringList{"profile", "compare"} << plain << 2 << none
                                          << usage.arg("profile needs save FILE, compare FILE or load FILE");
    QTest::newRow("--resume for info") << QStringList{"info", "--resume"} << plain << 2 << none
                                       << usage.arg("info: --resume is for flash");
    QTest::newRow("flash without file") << QStringList{"flash"} << plain << 2 << none
                                        << usage.arg("flash needs FILE\\.hex");
    // File errors exit 6 and give the system's own reason after the path.
    QTest::newRow("flash, file missing") << QStringList{"flash", "/nonexistent/f.hex"} << plain << 6 << none
                                         << error.arg("unable to open /nonexistent/f\\.hex: No such file or directory");
    // The file is checked whole before the link opens: with the kit unplugged
    // the damaged record is still what is reported.
    const QString corrupt = corruptHexFile();
    // The path goes into the pattern escaped, since temporary paths may hold pattern characters.
    QTest::newRow("flash, corrupt HEX file") << QStringList{"flash", corrupt} << unplugged << 6 << none
                                             << error.arg(QRegularExpression::escape(corrupt)
                                                          + ": Invalid HEX record at line 100");
    QTest::newRow("profile compare, file missing")
        << QStringList{"profile", "compare", "/nonexistent/p.json"} << plain << 6 << none
        << error.arg("unable to open /nonexistent/p.json: No such file or directory");

    // Replay: files that are no recording, and options it does not take.
    const auto file = [this](const char* name, const QByteArray& content) {
        // Each file is made in dir; the lambda returns the full path that the rows then pass to
        // the tool and escape in their patterns.
        QFile f(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    };
    // An INI file: none of its lines has the shape of a recorded line.
    const QString notRecording = file("conf.ini", "[System.Setting]\nbaudRate=115200\n");
    const QString emptyFile = file("empty.csv", "");
    const QString twoSessions = file("two.csv", "10:00:00:000, Touch Status & Position, 1, 2,\n"
                                                "09:00:00:000, Touch Status & Position, 1, 3,\n"
                                                "09:00:00:0x0, Touch Status & Position, 1, 3,\n"
                                                "09:00:00:020, Touch Status & Position, 5, 6,\n");
    // Recordings are replayed with the kit unplugged, so these rows fail on the file, not on the
    // missing bridge.
    QTest::newRow("replay, not a recording")
        << QStringList{"replay", notRecording} << unplugged << 6 << none
        << error.arg(QRegularExpression::escape(notRecording)
                     + ": not a recording \\(no line is one that record writes\\)");
    QTest::newRow("replay, empty file") << QStringList{"replay", emptyFile} << unplugged << 6 << none
                                        << error.arg(QRegularExpression::escape(emptyFile)
                                                     + ": an empty file, not a recording");
    QTest::newRow("replay, file missing") << QStringList{"replay", "/nonexistent/r.csv"} << plain << 6 << none
                                          << error.arg("unable to open /nonexistent/r.csv: No such file or directory");
    QTest::newRow("replay without file") << QStringList{"replay"} << plain << 2 << none
                                         << usage.arg("replay needs FILE\\.csv");
    // Speed 9 is above the factor range; 0 is accepted apart from that range.
    QTest::newRow("replay, speed beyond 8") << QStringList{"replay", twoSessions, "--speed", "9"} << plain << 2
                                            << none
                                            << usage.arg("replay: --speed needs 0 or a factor from 0\\.25 to 8");
    // Asking for session 3 of a two-session file is a usage error that says how many sessions the
    // file holds.
    QTest::newRow("replay, no such session")
        << QStringList{"replay", twoSessions, "--session", "3"} << plain << 2 << none
        << usage.arg("replay: " + QRegularExpression::escape(twoSessions) + " holds 2 sessions");
    // --speed belongs only to replay.
    QTest::newRow("--speed for monitor") << QStringList{"monitor", "--speed", "2"} << plain << 2 << none
                                         << usage.arg("monitor: --speed is for replay");
    // No kit needed; the damaged line is skipped and said; ms runs from the
    // session's start.
    QTest::newRow("replay session 2 without a kit")
        << QStringList{"replay", twoSessions, "--session", "2", "--speed", "8"} << unplugged << 0
        << QStringLiteral("\\{\"fingers\":\\[\\{\"finger\":1,\"x\":1,\"y\":3\\}\\],\"ms\":0,\"state\":1,"
                          "\"type\":\"touch\"\\}\n"
                          "\\{\"fingers\":\\[\\{\"finger\":1,\"x\":5,\"y\":6\\}\\],\"ms\":20,\"state\":1,"
                          "\"type\":\"touch\"\\}\n")
        << error.arg(QRegularExpression::escape(twoSessions)
                     + ": skipped 1 unreadable line \\(line 3: no time of day \\(HH:mm:ss:zzz\\) at its start\\)");

    // No device.
    const QString noBridge = error.arg("no bridge found \\(USB 1209:7300\\)");
    // With no bridge, every kit command exits 3 with the same message, which names the USB
    // identifiers looked for.
    QTest::newRow("info, kit unplugged") << QStringList{"info"} << unplugged << 3 << none << noBridge;
    // flash prints the out-of-range line of its file check before it looks for the bridge, so that
    // line precedes the error.
    QTest::newRow("flash, kit unplugged") << QStringList{"flash", NewImage} << unplugged << 3 << none
                                          << QRegularExpression::escape(UpdateLines.first() + QLatin1Char('\n')) + noBridge;
    QTest::newRow("read, kit unplugged") << QStringList{"read", "20", "1"} << unplugged << 3 << none << noBridge;
    QTest::newRow("monitor, kit unplugged") << QStringList{"monitor", "--seconds", "1"} << unplugged << 3 << none
                                            << noBridge;
    // A serial port path that does not exist is also exit 3, with the system's reason after the
    // path.
    QTest::newRow("serial port missing") << QStringList{"--serial", "/dev/padscope-no-such-port", "info"} << plain
                                         << 3 << none
                                         << error.arg("Unable to open COM port: /dev/padscope-no-such-port: No such file "
                                                      "or directory");

    // A kit that does not answer, and one that answers with an error status.
    QTest::newRow("read, silent kit") << QStringList{"read", "20", "1"} << silent << 4 << none
                                      << error.arg("reading from address 0x20: no answer within 3 s");
    // The status is shown in hexadecimal after the address the write went to.
    QTest::newRow("write, error status") << QStringList{"write", "20", "1"} << failing << 5 << none
                                         << error.arg("writing to address 0x20: controller error status 0x5");
    // With --json a failure still prints a JSON object with the error and the exit code, and the
    // same error line goes to standard error.
    QTest::newRow("write, error status, json")
        << QStringList{"write", "--json", "20", "1"} << failing << 5
        << "\\{\"device\":\"KS0001\",\"error\":\"writing to address 0x20: controller error status 0x5\","
           "\"exitCode\":5,\"outcome\":\"failed\",\"seconds\":[0-9.e-]+\\}\n"
        << error.arg("writing to address 0x20: controller error status 0x5");
    // info and command fail at identification, before their own exchange takes place.
    QTest::newRow("info, error status") << QStringList{"info"} << failing << 5 << none
                                        << error.arg("identification: controller error status 0x5");
    QTest::newRow("command, error status") << QStringList{"command", "store"} << failing << 5 << none
                                           << error.arg("identification: controller error status 0x5");

    // The protocol's debug log: off above, on with --verbose or with the
    // logging rules of the environment.
    const QString logged = QStringLiteral(".*I2C error detected: 5\n.*") + error.arg("writing to address 0x20: controller error status 0x5");
    // --verbose after the command's arguments still turns on the debug lines; the logged line
    // comes before the error line, with anything around it.
    QTest::newRow("write, error status, verbose") << QStringList{"write", "20", "1", "--verbose"} << failing << 5
                                                  << none << logged;
    // The same debug category switched on by logging rules alone, without --verbose; run removes
    // QT_LOGGING_RULES from the inherited environment, so only this row sets it.
    QTest::newRow("write, error status, logging rules")
        << QStringList{"write", "20", "1"} << (failing + QStringList{"QT_LOGGING_RULES=padscope.protocol.debug=true"})
        << 5 << none << logged;
}

void TestCommandLine::invocation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // The default 15 s timeout applies, so a command that hangs fails with exit code -1.
    const Result result = run(arguments, environment);
    // anchoredPattern makes the pattern cover the whole text, and DotMatchesEverythingOption lets
    // ".*" span lines.
    const auto whole = [](const QString& pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::DotMatchesEverythingOption);
    };
    // Standard output and error are checked before the exit code, so a failing row prints the text
    // that explains it.
    QVERIFY2(whole(out).match(result.out).hasMatch(), qPrintable(QStringLiteral("stdout: ") + result.out));
    QVERIFY2(whole(err).match(result.err).hasMatch(), qPrintable(QStringLiteral("stderr: ") + result.err));
    QCOMPARE(result.exitCode, exitCode);
}

void TestCommandLine::recordWritesTheRecordingLines()
{
    // The WriteOnly open below truncates, so the file holds only the one earlier line each time
    // this test starts.
    const QString file = dir.filePath(QStringLiteral("record.csv"));
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // An earlier recording: a recording is only appended to a recording.
    earlier.write("14:03:07:123, Touch Status & Position, 512, 384,\n");
    earlier.close();

    const Result result = run({"record", "--seconds", "1", "--out", file});
    QCOMPARE(result.err, QString());
    // A recording to a file prints only where it went.
    QCOMPARE(result.out, QStringLiteral("Recorded to %1\n").arg(file));
    QCOMPARE(result.exitCode, 0);

    QFile recorded(file);
    QVERIFY(recorded.open(QIODevice::ReadOnly | QIODevice::Text));
    // Empty lines are skipped, so the trailing newline adds no entry.
    const QStringList lines = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Appended to what was there; the demo finger touches all the time and
    // the channel job runs beside the touch job.
    QCOMPARE(lines.value(0), QStringLiteral("14:03:07:123, Touch Status & Position, 512, 384,"));
    // Positions are whole numbers of any length; the time is HH:mm:ss:zzz.
    const QRegularExpression touch(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d, Touch Status & Position, \\d+, \\d+,$"));
    // A channel line holds one or more values, each followed by ", ".
    const QRegularExpression channels(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d, Touch Channel Signal, (\\d+, )+$"));
    int touchLines = 0;
    int channelLines = 0;
    // The first line is the earlier recording; every later line must be a touch, a channel or a
    // gesture line.
    for (const QString& line : lines.mid(1)) {
        if (touch.match(line).hasMatch())
            ++touchLines;
        else if (channels.match(line).hasMatch())
            ++channelLines;
        else
            QVERIFY2(line.contains(QLatin1String(", Gesture ID ")), qPrintable(line));
    }
    // For a one-second run: more than 50 touch lines and more than 5 channel lines, so both jobs
    // must have been running.
    QVERIFY2(touchLines > 50, qPrintable(QString::number(touchLines)));
    QVERIFY2(channelLines > 5, qPrintable(QString::number(channelLines)));

    // A file that cannot be opened fails before anything is started.
    const Result failed = run({"record", "--seconds", "1", "--out", file + QStringLiteral("/inside.csv")});
    // A path inside the regular file above cannot be opened: no "Recorded to" line appears, and
    // the error names the parent that is not a folder, with exit 6.
    QCOMPARE(failed.out, QString());
    QCOMPARE(failed.err, QStringLiteral("padscope-cli-demo: unable to open %1/inside.csv for writing: %1 is not a "
                                        "folder\n")
                             .arg(file));
    QCOMPARE(failed.exitCode, 6);
}

void TestCommandLine::monitorPrintsOneJsonObjectPerLine()
{
    // Wall time of the whole run, start-up included: a one-second monitor must be done within 3 s.
    QElapsedTimer clock;
    clock.start();
    const Result result = run({"monitor", "--seconds", "1"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 50, qPrintable(QString::number(lines.size())));
    // The last line must be complete too, ending in a newline.
    QVERIFY(result.out.endsWith(QLatin1Char('\n')));
    qint64 lastMs = 0;
    for (const QString& line : lines) {
        QJsonParseError parseError;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(line));
        const QString type = object.value(QStringLiteral("type")).toString();
        QVERIFY2(type == QLatin1String("touch") || type == QLatin1String("gesture")
                     || type == QLatin1String("register"),
                 qPrintable(line));
        // ms is read as a double and truncated, then must never decrease and must stay below 2000
        // for a one-second run.
        const qint64 ms = qint64(object.value(QStringLiteral("ms")).toDouble());
        QVERIFY2(ms >= lastMs && ms < 2000, qPrintable(line));
        lastMs = ms;
        if (type == QLatin1String("touch")) {
            for (const QJsonValue& finger : object.value(QStringLiteral("fingers")).toArray()) {
                // toInt(-1) turns a missing or non-integer coordinate into -1, which fails the
                // range check of 0 to 4095.
                const int x = finger.toObject().value(QStringLiteral("x")).toInt(-1);
                const int y = finger.toObject().value(QStringLiteral("y")).toInt(-1);
                QVERIFY2(x >= 0 && x < 4096 && y >= 0 && y < 4096, qPrintable(line));
            }
        }
    }
    // The first event of a monitor run is a touch.
    QVERIFY(lines.first().contains(QLatin1String("\"type\":\"touch\"")));
}

// What the kit sent, recorded by the tool and played back without a kit:
// one touch line per recorded touch line, at the recorded positions, and the
// recorded gestures after their touch lines. The bridge's touch job reads
// one finger (whose state the line does not keep); device mode 0 reads a
// spare byte besides.
void TestCommandLine::replayPrintsTheRecordedTouches_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("device mode 1") << QStringLiteral("1");
    QTest::newRow("device mode 0") << QStringLiteral("0");
}

void TestCommandLine::replayPrintsTheRecordedTouches()
{
    QFETCH(QString, mode);
    const QString file = dir.filePath(QStringLiteral("replayed-%1.csv").arg(mode));
    const QStringList environment{QStringLiteral("KITSIM_DEVICE_MODE=") + mode};
    // The demonstration finger taps from 3.5 s on, lifting between the taps.
    const Result recorded = run({"record", "--seconds", "5", "--out", file}, environment);
    QCOMPARE(recorded.exitCode, 0);
    // Speed 0 replays without waiting, and with the kit unplugged the replay must still succeed.
    const Result replayed = run({"replay", file, "--speed", "0"}, {QStringLiteral("KITSIM_UNPLUGGED=1")});
    QCOMPARE(replayed.err, QString());
    QCOMPARE(replayed.exitCode, 0);

    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    struct Expected { bool gesture; QList<int> values; };
    QList<Expected> expected;
    // Builds the expected events from the CSV: touch lines give their numbers from the third field
    // on, gesture lines their id and value, and any other line, such as a channel line, gives
    // none.
    for (const QString& line : QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QStringLiteral(", "));
        QList<int> values;
        if (line.contains(QLatin1String("Touch Status & Position"))) {
            for (int i = 2; i < fields.size(); ++i)
                values << fields.at(i).trimmed().remove(QLatin1Char(',')).toInt();
            expected.append({false, values});
        } else if (line.contains(QLatin1String("Gesture ID"))) {
            // The id is what follows the 11 characters of "Gesture ID " in the second field; the
            // value is the fourth field.
            expected.append({true, {fields.at(1).mid(11).toInt(), fields.at(3).toInt()}});
        }
    }
    // Five seconds of recording must give more than 100 events.
    QVERIFY(expected.size() > 100);
    int gestures = 0;
    int lifted = 0;
    const QStringList lines = replayed.out.split('\n', Qt::SkipEmptyParts);
    // Equal counts mean replay prints exactly one object per touch or gesture line and nothing for
    // channel lines.
    QCOMPARE(lines.size(), expected.size());
    qint64 previousMs = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject object = QJsonDocument::fromJson(lines.at(i).toUtf8()).object();
        const Expected& want = expected.at(i);
        const QString where = QStringLiteral("line %1: %2").arg(i + 1).arg(lines.at(i));
        // Times never decrease over the whole replay.
        QVERIFY2(object.value("ms").toInt() >= previousMs, qPrintable(where));
        previousMs = object.value("ms").toInt();
        if (want.gesture) {
            QCOMPARE(object.value("type").toString(), QStringLiteral("gesture"));
            QCOMPARE((QList<int>{object.value("id").toInt(), object.value("value").toInt()}), want.values);
            ++gestures;
            continue;
        }
        QVERIFY2(object.value("type").toString() == QLatin1String("touch"), qPrintable(where));
        const QJsonArray fingers = object.value("fingers").toArray();
        const int state = object.value("state").toInt();
        // The recorded positions of the fingers shown (two fingers: after the state).
        const int first = want.values.size() == 5 ? 1 : 0;
        if (first == 1)
            QVERIFY2((state & ~0x02) == (want.values.at(0) & ~0x02), qPrintable(where));
        if (fingers.isEmpty())
            ++lifted;
        for (const QJsonValue& f : fingers) {
            const int n = f.toObject().value("finger").toInt();
            // Finger n's x is at first + 2(n - 1): finger 2 of a five-value line reads values 3
            // and 4, finger 1 of a two-value line values 0 and 1.
            const int at = first + 2 * (n - 1);
            QVERIFY2(f.toObject().value("x").toInt() == want.values.at(at)
                         && f.toObject().value("y").toInt() == want.values.at(at + 1),
                     qPrintable(where));
        }
    }
    // At least one touch with no fingers (a lift) and at least one gesture must have been
    // replayed.
    QVERIFY(lifted > 0);
    QVERIFY(gestures > 0);
}

// A small recording (a finger that creeps and then lifts, two fingers, a
// gesture after its touch line, channel lines, a damaged line, two sessions)
// and its lines as a build before the tool's replay printed them itself
// printed them, looked at and kept: the same text at any pace, and for one
// session alone.
void TestCommandLine::replayPrintsAKnownText_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    // Both the no-pause and the eight-times rows compare against this one file, so the printed
    // text must not depend on pace.
    const QString all = QStringLiteral(RECORDING_FIXTURES "/slow-finger-lift-two-sessions.replay.jsonl");
    QTest::newRow("no pauses") << QStringList{"--speed", "0"} << all;
    QTest::newRow("eight times the pace") << QStringList{"--speed", "8"} << all;
    QTest::newRow("session 2")
        << QStringList{"--speed", "0", "--session", "2"}
        << QStringLiteral(RECORDING_FIXTURES "/slow-finger-lift-two-sessions.session2.jsonl");
}

void TestCommandLine::replayPrintsAKnownText()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    const QString recording = QStringLiteral(RECORDING_FIXTURES "/slow-finger-lift-two-sessions.csv");
    // Unplugged, so the fixture is replayed without any kit.
    const Result replayed = run(QStringList{"replay", recording} + options, {QStringLiteral("KITSIM_UNPLUGGED=1")});
    QCOMPARE(replayed.exitCode, 0);
    QCOMPARE(replayed.err, QStringLiteral("padscope-cli-demo: %1: skipped 1 unreadable line (line 16: no time of "
                                          "day (HH:mm:ss:zzz) at its start)\n").arg(recording));
    QFile known(expected);
    QVERIFY(known.open(QIODevice::ReadOnly));
    // Compared whole, as UTF-8 text, against the kept file.
    QCOMPARE(replayed.out, QString::fromUtf8(known.readAll()));
}

void TestCommandLine::profileSaveAndCompare()
{
    const QString path = dir.filePath(QStringLiteral("profile.json"));
    const Result saved = run({"profile", "save", path});
    QCOMPARE(saved.err, QString());
    // The count comes from the save message itself, and every later message must repeat it.
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("^Saved (\\d+) parameters to %1\n$")
                               .arg(QRegularExpression::escape(path)))
            .match(saved.out);
    QVERIFY2(count.hasMatch(), qPrintable(saved.out));
    QCOMPARE(saved.exitCode, 0);
    const int parameters = count.captured(1).toInt();
    QVERIFY(parameters > 5);

    // A fresh kit holds what the saved one held.
    const Result same = run({"profile", "compare", path});
    QCOMPARE(same.err, QString());
    // Zero differences takes the plural "differ"; the single difference below reads "differs".
    QCOMPARE(same.out, QStringLiteral("0 of %1 parameters differ from %2\n").arg(parameters).arg(path));
    QCOMPARE(same.exitCode, 0);

    // Saved from another firmware: said in a line, not a failure.
    QFile saved_(path);
    QVERIFY(saved_.open(QIODevice::ReadOnly));
    QByteArray identityText = saved_.readAll();
    saved_.close();
    // The replacements match the exact saved text, key, colon, blank and quoted value; a file
    // written otherwise would stay unchanged and the expected identity line below would not
    // appear.
    identityText.replace("\"applicationIdentifier\": \"0x20\"", "\"applicationIdentifier\": \"0x21\"");
    identityText.replace("\"firmwareVersion\": \"2.16\"", "\"firmwareVersion\": \"1.2\"");
    const QString identityPath = dir.filePath(QStringLiteral("identity.json"));
    QFile identityFile(identityPath);
    QVERIFY(identityFile.open(QIODevice::WriteOnly));
    identityFile.write(identityText);
    identityFile.close();
    const Result otherFirmware = run({"profile", "compare", identityPath});
    QCOMPARE(otherFirmware.err, QString());
    // The identity difference is printed before the count but leaves the exit code at 0.
    QCOMPARE(otherFirmware.out, QStringLiteral("The controller's identification differs from the profile's: application "
                                               "identifier 0x20 (profile 0x21), firmware version 2.16 (profile 1.2)\n"
                                               "0 of %1 parameters differ from %2\n")
                                    .arg(parameters)
                                    .arg(identityPath));
    QCOMPARE(otherFirmware.exitCode, 0);
    const Result otherFirmwareJson = run({"profile", "compare", "--json", identityPath});
    // In JSON the identity differences come in this order, each with name, profile and controller
    // values as strings.
    QCOMPARE(QJsonDocument::fromJson(otherFirmwareJson.out.toUtf8()).object().value("identityDifferences").toArray(),
             QJsonArray({QJsonObject{{"name", "applicationIdentifier"}, {"profile", "0x21"}, {"controller", "0x20"}},
                         QJsonObject{{"name", "firmwareVersion"}, {"profile", "1.2"}, {"controller", "2.16"}}}));
    QCOMPARE(otherFirmwareJson.exitCode, 0);

    // One parameter changed, as an engineer's tuned profile would.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray list = root.value(QStringLiteral("parameters")).toArray();
    // This parameter is raised by one, so profile and controller differ by exactly 1.
    const QString changedName = QStringLiteral("touch threshold X");
    int profileValue = 0;
    int controllerValue = -1;
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject parameter = list.at(i).toObject();
        if (parameter.value(QStringLiteral("name")).toString() != changedName)
            continue;
        controllerValue = parameter.value(QStringLiteral("value")).toInt();
        profileValue = controllerValue + 1;
        parameter.insert(QStringLiteral("value"), profileValue);
        list.replace(i, parameter);
    }
    // controllerValue stays -1 when the name is not in the profile, which fails here.
    QVERIFY(controllerValue >= 0);
    root.insert(QStringLiteral("parameters"), list);
    const QString changedPath = dir.filePath(QStringLiteral("changed.json"));
    QFile changed(changedPath);
    QVERIFY(changed.open(QIODevice::WriteOnly));
    changed.write(QJsonDocument(root).toJson());
    changed.close();

    const Result differs = run({"profile", "compare", changedPath});
    QCOMPARE(differs.err, QString());
    // The line starts with the name and "(0x"; what lies between that and "):" is not checked.
    QVERIFY2(differs.out.startsWith(QStringLiteral("%1 (0x").arg(changedName)), qPrintable(differs.out));
    QVERIFY2(differs.out.endsWith(QStringLiteral("): profile %1, controller %2\n1 of %3 parameters differs from %4\n")
                                      .arg(profileValue)
                                      .arg(controllerValue)
                                      .arg(parameters)
                                      .arg(changedPath)),
             qPrintable(differs.out));
    // A difference gives exit 7, the verification failure code.
    QCOMPARE(differs.exitCode, 7);

    const Result json = run({"profile", "compare", "--json", changedPath});
    QCOMPARE(json.err, QString());
    const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(result.value(QStringLiteral("parameters")).toInt(), parameters);
    const QJsonArray differences = result.value(QStringLiteral("differences")).toArray();
    QCOMPARE(differences.size(), 1);
    QCOMPARE(differences.at(0).toObject().value(QStringLiteral("name")).toString(), changedName);
    QCOMPARE(differences.at(0).toObject().value(QStringLiteral("profile")).toInt(), profileValue);
    QCOMPARE(differences.at(0).toObject().value(QStringLiteral("controller")).toInt(), controllerValue);
    QCOMPARE(json.exitCode, 7);

    // Loading writes what differs and reads it back.
    const Result loaded = run({"profile", "load", changedPath, "--store"});
    QCOMPARE(loaded.err, QString());
    // Only the one differing parameter is written, and --store then adds its own line.
    QCOMPARE(loaded.out, QStringLiteral("Loaded %1: 1 parameter written\nStored parameters to flash.\n").arg(changedPath));
    QCOMPARE(loaded.exitCode, 0);
    // The original profile matches again in this next run, so the value written and stored by the
    // previous run did not carry over to this run's kit.
    const Result unchanged = run({"profile", "load", path});
    QCOMPARE(unchanged.err, QString());
    QCOMPARE(unchanged.out, QStringLiteral("The controller already holds %1\n").arg(path));
    QCOMPARE(unchanged.exitCode, 0);

    // A profile of another device mode is not compared at all.
    const Result otherMode = run({"profile", "compare", path}, {QStringLiteral("KITSIM_DEVICE_MODE=7")});
    // A device mode mismatch is one line on standard error, exit 7, with nothing on standard
    // output.
    QCOMPARE(otherMode.out, QString());
    QVERIFY2(otherMode.err.startsWith(QStringLiteral("padscope-cli-demo: %1: The profile is for device mode 1").arg(path)),
             qPrintable(otherMode.err));
    QCOMPARE(otherMode.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(otherMode.exitCode, 7);

    // A file that is not a profile, and a profile that cannot be written.
    const QString corruptPath = dir.filePath(QStringLiteral("corrupt.json"));
    QFile corrupt(corruptPath);
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    // Truncated JSON: an array that is opened and never closed.
    corrupt.write("{\"parameters\": [");
    corrupt.close();
    const Result refused = run({"profile", "compare", corruptPath});
    QCOMPARE(refused.out, QString());
    // Only the prefix is fixed; the parser's reason after the path is not checked.
    QVERIFY2(refused.err.startsWith(QStringLiteral("padscope-cli-demo: %1: ").arg(corruptPath)), qPrintable(refused.err));
    QCOMPARE(refused.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(refused.exitCode, 6);

    // Saving to a path below a regular file fails with exit 6 and names the path.
    const Result unwritable = run({"profile", "save", path + QStringLiteral("/inside.json")});
    QCOMPARE(unwritable.out, QString());
    QVERIFY2(unwritable.err.startsWith(QStringLiteral("padscope-cli-demo: unable to save %1/inside.json: ").arg(path)),
             qPrintable(unwritable.err));
    QCOMPARE(unwritable.exitCode, 6);
}

// Whatever device mode the kit is in, the profile it saves compares and
// loads as it is (device mode 2 keeps other contents under the common
// registers' names).
void TestCommandLine::profileOfEveryModeRoundTrips_data()
{
    QTest::addColumn<QString>("mode");
    // Each mode gets a row named after it; the profile is saved unedited by savedProfile.
    for (const char* mode : {"0", "1", "2", "4", "5", "6", "7", "unknown"})
        QTest::newRow(mode) << QString::fromLatin1(mode);
}

void TestCommandLine::profileOfEveryModeRoundTrips()
{
    QFETCH(QString, mode);
    // An empty path means the save from this mode failed.
    const QString path = savedProfile(mode);
    QVERIFY(!path.isEmpty());
    const QStringList environment{QStringLiteral("KITSIM_DEVICE_MODE=") + mode};
    // Compared and loaded in the same device mode it was saved from.
    const Result compared = run({"profile", "compare", path}, environment);
    QCOMPARE(compared.err, QString());
    QVERIFY2(compared.out.startsWith(QLatin1String("0 of ")), qPrintable(compared.out));
    QCOMPARE(compared.exitCode, 0);
    const Result loaded = run({"profile", "load", path}, environment);
    QCOMPARE(loaded.err, QString());
    // Loading a profile equal to the kit writes nothing and says so.
    QCOMPARE(loaded.out, QStringLiteral("The controller already holds %1\n").arg(path));
    QCOMPARE(loaded.exitCode, 0);
}

void TestCommandLine::profileLoadWritesOnlyWhatAPanelCould_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // patterns; %1 the file
    QTest::addColumn<QString>("err");

    // Expected after the load line in both rows that write a channel count or a pin map.
    const QString configure = QStringLiteral(
        "The channel counts and pin map take effect with Configure Controller \\(padscope-cli-demo command "
        "configure\\)\\.\n");
    // 8 lies within the range 3 to 22 that the refused row below names.
    QTest::newRow("channel count") << "1" << "number of X channels" << 8 << 0
                                   << "Loaded %1: 1 parameter written\n" + configure << QString();
    // Pin 40 is in the list the refused row names (0, 1, 2, 10 to 29, 40); 5 is not.
    QTest::newRow("pin the sensor panel offers") << "1" << "pin map 3" << 40 << 0
                                                 << "Loaded %1: 1 parameter written\n" + configure << QString();
    // A value outside the range is refused before anything is written: exit 6 and no standard
    // output.
    QTest::newRow("channel count below the panel's range")
        << "1" << "number of X channels" << 0 << 6 << QString()
        << "padscope-cli-demo: %1: not loaded, nothing written: number of X channels: 0 is outside its range 3 "
           "to 22\n";
    QTest::newRow("pin no panel offers")
        << "1" << "pin map 3" << 5 << 6 << QString()
        << "padscope-cli-demo: %1: not loaded, nothing written: pin map 3: 5 is not a sensor pin the sensor panel "
           "offers \\(0, 1, 2, 10 to 29, 40\\)\n";
    // Nothing of the utility writes the filter size: the controller does not
    // hold the profile afterwards.
    QTest::newRow("filter size") << "7" << "filter size" << 9 << 7
                                 << "filter size is not written by the utility; left at \\d+\n"
                                 << "padscope-cli-demo: %1 is not loaded: the controller still differs in filter "
                                    "size \\(\\d+ instead of 9\\)\n";
}

void TestCommandLine::profileLoadWritesOnlyWhatAPanelCould()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString path = savedProfile(mode, name, value);
    QVERIFY(!path.isEmpty());
    // Loaded with --store every time; the stored line is expected only when the load succeeded.
    const Result loaded = run({"profile", "load", path, "--store"}, {QStringLiteral("KITSIM_DEVICE_MODE=") + mode});
    // The path goes into patterns, so it is escaped before %1 receives it.
    const QString file = QRegularExpression::escape(path);
    const auto whole = [](const QString& pattern) {
        // Anchored but without DotMatchesEverythingOption, so '.' never spans a line; these
        // patterns rely on \d+ for the varying numbers.
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    };
    // Stored only when loaded.
    const QString stored = exitCode == 0 ? QStringLiteral("Stored parameters to flash\\.\n") : QString();
    QVERIFY2(whole(out.arg(file) + stored).match(loaded.out).hasMatch(), qPrintable(loaded.out));
    QVERIFY2(whole(err.arg(file)).match(loaded.err).hasMatch(), qPrintable(loaded.err));
    QCOMPARE(loaded.exitCode, exitCode);
}

// A write that fails is the command's failure: one line, exit code 6.
void TestCommandLine::failedWritesAreErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");
    // /dev/full accepts the open and fails every write with ENOSPC, whose system text ends this
    // message.
    const QString output = QStringLiteral("padscope-cli-demo: unable to write to standard output: No space left on "
                                          "device\n");
    QTest::newRow("help") << QStringList{"--help"} << output;
    QTest::newRow("info") << QStringList{"info"} << output;
    QTest::newRow("read") << QStringList{"read", "20", "3"} << output;
    QTest::newRow("monitor") << QStringList{"monitor", "--seconds", "1"} << output;
    // "-" means standard output, which here is /dev/full.
    QTest::newRow("profile save to standard output") << QStringList{"profile", "save", "-"} << output;
    QTest::newRow("record to standard output")
        << QStringList{"record", "--seconds", "1", "--out", "-"}
        << QStringLiteral("padscope-cli-demo: 0 lines recorded to standard output before: No space left on device\n");
}

void TestCommandLine::failedWritesAreErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    // Standard output goes to /dev/full, so result.out stays empty and only err and the exit code
    // are checked.
    const Result result = run(arguments, {}, 15000, QStringLiteral("/dev/full"));
    QCOMPARE(result.err, err);
    QCOMPARE(result.exitCode, 6);
}

// A profile or recording goes into a regular file, new or old, or to
// standard output with "-"; a pipe or device node is not replaced and a
// missing folder is not made.
void TestCommandLine::nothingIsReplacedOrCreated()
{
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // A named pipe in dir: the save must be refused by its file type, and afterwards the pipe is
    // still there and still not a regular file.
    QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    const Result toPipe = run({"profile", "save", fifo});
    QCOMPARE(toPipe.err, QStringLiteral("padscope-cli-demo: unable to save %1: not a regular file\n").arg(fifo));
    QCOMPARE(toPipe.exitCode, 6);
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    // record refuses the same pipe in its own wording, naming the open for writing.
    const Result recordToPipe = run({"record", "--seconds", "1", "--out", fifo});
    QCOMPARE(recordToPipe.err,
             QStringLiteral("padscope-cli-demo: unable to open %1 for writing: not a regular file\n").arg(fifo));
    QCOMPARE(recordToPipe.exitCode, 6);

    // A device node of its own (the null device's numbers), where the test
    // may make one.
    const QString node = dir.filePath(QStringLiteral("null"));
    // Making a character device usually needs privileges; when mknod fails this part is skipped
    // without failing the test.
    if (::mknod(node.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const Result toNode = run({"profile", "save", node});
        QCOMPARE(toNode.exitCode, 6);
        struct stat info {};
        // After the refused save the node is still a character device, not replaced by a file.
        QVERIFY(::stat(node.toLocal8Bit().constData(), &info) == 0 && S_ISCHR(info.st_mode));
    }

    // missing does not exist; recording into a file under it must fail without creating the
    // folder.
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const Result noFolder = run({"record", "--seconds", "1", "--out", missing + QStringLiteral("/x.csv")});
    QCOMPARE(noFolder.err, QStringLiteral("padscope-cli-demo: unable to open %1/x.csv for writing: no folder %1\n")
                               .arg(missing));
    QCOMPARE(noFolder.exitCode, 6);
    QVERIFY(!QFileInfo::exists(missing));

    // "-": the profile itself on standard output, nothing else.
    const Result toOutput = run({"profile", "save", "-"});
    QCOMPARE(toOutput.err, QString());
    QCOMPARE(toOutput.exitCode, 0);
    QJsonParseError parseError;
    const QJsonObject profile = QJsonDocument::fromJson(toOutput.out.toUtf8(), &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(profile.value(QStringLiteral("applicationIdentifier")).toString(), QStringLiteral("0x20"));
    // Checked relative to the working directory the child inherited: no file named "-" was
    // created.
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
}

// Stopped by a signal (as Ctrl+C sends SIGINT), a recording says so and how
// many lines reached the file, and exits as shells count a SIGINT.
void TestCommandLine::recordInterruptedSaysHowMuchWasRecorded()
{
    // The process is started directly rather than through run, since the test needs its id to
    // signal it while it records.
    const QString file = dir.filePath(QStringLiteral("interrupted.csv"));
    QProcess process;
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), {"record", "--seconds", "60", "--out", file});
    QVERIFY(process.waitForStarted(5000));
    // Waits until the recording has put bytes in the file, so the signal arrives while it is
    // recording.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 15000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(15000));
    // A normal exit: the tool handles SIGINT and exits by itself rather than being killed by the
    // signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^padscope-cli-demo: recording interrupted after \\d+\\.\\d s: (\\d+) lines? "
                                          "recorded to %1\n$")
                               .arg(QRegularExpression::escape(file)))
            .match(err);
    QVERIFY2(said.hasMatch(), qPrintable(err));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // 130 = 128 + 2, the code shells report for a process ended by SIGINT, signal 2.
    QCOMPARE(process.exitCode(), 130);
    QFile recorded(file);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The count in the message equals the newline count of the file, so every counted line reached
    // the file.
    QCOMPARE(recorded.readAll().count('\n'), said.captured(1).toInt());
}

// Each command's entry in the man page starts with its whole synopsis on a
// line of its own, as man shows it.
void TestCommandLine::manPageShowsEachCommandWhole()
{
    // Skipped, not failed, where groff is not installed.
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        QSKIP("groff is not installed");
    QProcess render;
    // -Tascii with grotty's -b -c -o -u gives plain text without overstriking, and a 100-character
    // line length keeps each synopsis on a single line.
    render.start(groff, {"-man", "-Tascii", "-P-bcou", "-rLL=100n", QStringLiteral(MAN_PAGE)});
    QVERIFY(render.waitForFinished(10000));
    QCOMPARE(render.exitCode(), 0);
    QStringList lines;
    // Lines are trimmed, so indentation does not matter but each synopsis must fill a whole line
    // by itself.
    for (const QString& line : QString::fromUtf8(render.readAllStandardOutput()).split('\n'))
        lines << line.trimmed();
    for (const char* synopsis : {"read ADDR COUNT", "write ADDR BYTE...", "command baseline|configure|store|restore",
                                 "profile save FILE", "profile compare FILE", "profile load FILE [--store]",
                                 "record --seconds N [--out FILE]", "monitor [--seconds N]",
                                 "replay FILE.csv [--speed F] [--session N]"})
        QVERIFY2(lines.contains(QLatin1String(synopsis)), synopsis);
}

// The serial options reach the same commands over the serial framing, to the
// kit served on a pseudo-terminal by its own program.
void TestCommandLine::serialLinkToTheKitOnAPseudoTerminal()
{
    QProcess kit;
    // PADSCOPE_KITSIM is the simulated kit's program, started in device mode 7; the test takes its
    // first output line as the path of the port to use.
    kit.start(QStringLiteral(PADSCOPE_KITSIM), {QStringLiteral("--mode"), QStringLiteral("7")});
    QVERIFY(kit.waitForStarted(3000));
    QTRY_VERIFY_WITH_TIMEOUT(kit.canReadLine(), 3000);
    const QString port = QString::fromLocal8Bit(kit.readLine()).trimmed();
    QVERIFY2(port.startsWith(QLatin1String("/dev/")), qPrintable(port));

    // Serial options come before the command; mode 7's identity arrives over the serial link as
    // over the bridge, with any firmware version accepted.
    const Result info = run({"--serial", port, "--baud", "9600", "--parity", "even", "info"});
    QCOMPARE(info.err, QString());
    QVERIFY2(QRegularExpression(QStringLiteral("^Device mode: 7\nLayout: C\nApplication identifier: 0x6f\n"
                                               "Firmware version: \\d+\\.\\d+\\n$"))
                 .match(info.out)
                 .hasMatch(),
             qPrintable(info.out));
    QCOMPARE(info.exitCode, 0);

    // A second run without --baud and --parity also reaches the kit.
    const Result read = run({"--serial", port, "read", "--json", "20", "3"});
    QCOMPARE(read.err, QString());
    QVERIFY2(read.out.startsWith(QLatin1String("{\"address\":\"0x20\",\"values\":[")), qPrintable(read.out));
    QCOMPARE(read.exitCode, 0);

    // Over the serial line the kit streams touch frames by itself.
    const Result monitor = run({"--serial", port, "monitor", "--seconds", "1"});
    QCOMPARE(monitor.err, QString());
    // More than 10 touch objects must arrive in one second.
    QVERIFY2(monitor.out.count(QLatin1String("\"type\":\"touch\"")) > 10, qPrintable(monitor.out.left(200)));
    QCOMPARE(monitor.exitCode, 0);

    // A port another program holds: the reason is said without --verbose.
    QProcess holder;
    // A second tool holds the port with a 5 s monitor; its first line shows it has the port open.
    holder.start(QStringLiteral(PADSCOPE_CLI_DEMO), {"--serial", port, "monitor", "--seconds", "5"});
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 5000);
    const Result busy = run({"--serial", port, "info"});
    // Exit 3, no device, with details of the holder in parentheses after the path; only the start
    // of the message is checked.
    QCOMPARE(busy.exitCode, 3);
    QVERIFY2(busy.err.startsWith(QStringLiteral("padscope-cli-demo: Unable to open COM port: %1: locked by another "
                                                "program (")
                                     .arg(port)),
             qPrintable(busy.err));
    // The holder is killed and reaped before the kit is stopped.
    holder.kill();
    holder.waitForFinished(3000);

    // terminate sends SIGTERM; the kit must exit within 3 s.
    kit.terminate();
    QVERIFY(kit.waitForFinished(3000));
}

// --verbose shows the protocol's lines over the bridge: each command sent and
// each packet received, for the commands that talk to the controller.
void TestCommandLine::verboseShowsTheProtocolLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sent");  // a command the tool must have sent (bridge layout, hexadecimal)

    // monitor is expected to send the same command as info.
    QTest::newRow("info") << QStringList{"info"} << "01 05 04 ff 01 00 04";
    QTest::newRow("read") << QStringList{"read", "20", "3"} << "01 05 04 aa 01 20 03";
    QTest::newRow("write") << QStringList{"write", "20", "9"} << "01 05 04 aa 00 20 09";
    QTest::newRow("monitor") << QStringList{"monitor", "--seconds", "1"} << "01 05 04 ff 01 00 04";
}

void TestCommandLine::verboseShowsTheProtocolLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sent);

    // The same arguments without --verbose first: no "Sent " may appear anywhere on standard
    // error.
    const Result quiet = run(arguments);
    QCOMPARE(quiet.exitCode, 0);
    QVERIFY2(!quiet.err.contains(QLatin1String("Sent ")), qPrintable(quiet.err));
    const Result verbose = run(QStringList{"--verbose"} + arguments);
    QCOMPARE(verbose.exitCode, 0);
    // The sent line must match whole: lower-case hexadecimal bytes separated by blanks, then a
    // newline.
    QVERIFY2(verbose.err.contains(QStringLiteral("Sent ") + sent + QLatin1Char('\n')), qPrintable(verbose.err.left(2000)));
    // MultilineOption anchors ^ and $ at each line, so some whole line must read "Received"
    // followed by at least two bytes.
    QVERIFY2(verbose.err.contains(QRegularExpression(QStringLiteral("^Received [0-9a-f]{2}( [0-9a-f]{2})+$"),
                                                     QRegularExpression::MultilineOption)),
             qPrintable(verbose.err.left(2000)));
}

// With standard error on a terminal, a line at the bottom shows the running
// step and its percentage, rewritten in place and cleared at the end; what
// stays is the same progress a pipe gets.
void TestCommandLine::flashShowsTheRunningStepOnATerminal()
{
    // A pseudo-terminal pair: the tool writes to the slave as its standard error, and the test
    // reads the master.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QString terminal = QString::fromLocal8Bit(ptsname(master));
    // Raw, so that the bytes arrive as the tool wrote them (no CR before LF).
    const int slave = ::open(terminal.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    termios settings{};
    QVERIFY(tcgetattr(slave, &settings) == 0);
    cfmakeraw(&settings);
    QVERIFY(tcsetattr(slave, TCSANOW, &settings) == 0);
    // Non-blocking, so drain's read returns -1 once nothing is waiting and its loop ends instead
    // of stalling the test.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    QProcess process;
    // Built by hand rather than with run, since standard error must go to the terminal; only
    // KITSIM_ERASE_ERROR is removed, so a setting from the shell cannot make the erase fail.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KITSIM_ERASE_ERROR"));
    process.setProcessEnvironment(env);
    // Opening the slave's path makes the terminal the child's standard error, so the tool finds a
    // terminal there.
    process.setStandardErrorFile(terminal);
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), {QStringLiteral("flash"), NewImage});
    // The terminal is read while the tool runs, so that it never blocks on a
    // full terminal buffer.
    QByteArray shown;
    QElapsedTimer clock;
    clock.start();
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            shown.append(buffer, int(n));
    };
    // Polls every 20 ms, draining between polls, and stops waiting after 15 s.
    while (!process.waitForFinished(20) && clock.elapsed() < 15000)
        drain();
    // A last drain after the exit picks up what remained; the slave is closed only after it.
    drain();
    ::close(slave);
    ::close(master);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("Firmware version: 3.0\n"));

    const QString text = QString::fromUtf8(shown);
    // Each of the nine steps, numbered [1/9] to [9/9], shows at 100% at least once.
    for (int step = 1; step <= 9; ++step)
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\r\\x1b\\[K\\[%1/9\\] [A-Za-z .]+ 100%").arg(step))),
                 qPrintable(QString::number(step)));
    // Intermediate percentages appear too: 37% of erasing and 99% of writing.
    QVERIFY(text.contains(QLatin1String("\r\x1b[K[6/9] Erasing memory 37%")));
    QVERIFY(text.contains(QLatin1String("\r\x1b[K[7/9] Writing memory 99%")));
    // The final clear of the status line precedes the last progress line, and nothing follows that
    // line.
    QVERIFY(text.endsWith(QLatin1String("\r\x1b[KAll steps complete - firmware updated successfully\n")));
    QString settled = text;
    // Removes every clear sequence with the status text after it, up to the next CR or LF:
    // "\r\x1b[K[6/9] Erasing memory 37%" disappears whole, while a clear before an ordinary
    // progress line leaves that line.
    settled.remove(QRegularExpression(QStringLiteral("\r\\x1b\\[K(\\[\\d/9\\][^\r\n]*)?")));
    // What remains must equal the progress a pipe receives, character for character.
    QCOMPARE(settled, UpdateLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}


// The first run writes an image cut short (no end-of-file record, no
// firmware information block), which the kit's bootloader does not start;
// the kit keeps its flash in a file, as the chip keeps it over a power cycle.
// A second run, with the whole image, finishes the update where this
// computer remembers the bootloader's identity or the user asserts it.
void TestCommandLine::interruptedUpdateFinishedByASecondRun_data()
{
    QTest::addColumn<bool>("sameComputer");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<int>("exitCode");

    // sameComputer: the later runs use the config folder the first run remembered the identity in;
    // otherwise an empty one.
    QTest::newRow("remembered") << true << false << 0;
    QTest::newRow("another computer") << false << false << 7;
    QTest::newRow("another computer, --resume") << false << true << 0;
}

void TestCommandLine::interruptedUpdateFinishedByASecondRun()
{
    QFETCH(bool, sameComputer);
    QFETCH(bool, resume);
    QFETCH(int, exitCode);

    // A folder of its own per row: the kit's flash file and both config folders start absent for
    // each row.
    QTemporaryDir kitDir;
    QVERIFY(kitDir.isValid());
    QFile sample(NewImage);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QString cut = kitDir.filePath(QStringLiteral("cut.hex"));
    QFile cutFile(cut);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    // The first 450 lines of the sample plus a newline: the end-of-file record and the information
    // block lie past them, as the warnings below confirm.
    cutFile.write(sample.readAll().split('\n').mid(0, 450).join('\n') + '\n');
    cutFile.close();
    // The same flash file for every run of this row, so the kit keeps what the first run wrote.
    const QString flash = QStringLiteral("KITSIM_FLASH_FILE=") + kitDir.filePath(QStringLiteral("flash.bin"));
    // These entries replace run's own XDG_CONFIG_HOME, so "here" holds what the first run
    // remembers and "elsewhere" stays empty.
    const QString here = QStringLiteral("XDG_CONFIG_HOME=") + kitDir.filePath(QStringLiteral("here"));
    const QString elsewhere = QStringLiteral("XDG_CONFIG_HOME=") + kitDir.filePath(QStringLiteral("elsewhere"));

    // Refused as it is; flashed when forced.
    const Result refused = run({QStringLiteral("flash"), cut}, {flash, here});
    QCOMPARE(refused.exitCode, 6);
    // Refused with exit 6 before the kit is touched: the flash file has not even been created.
    QVERIFY(!QFileInfo::exists(kitDir.filePath(QStringLiteral("flash.bin"))));
    const Result first = run({QStringLiteral("flash"), QStringLiteral("--force"), cut}, {flash, here});
    // Forced, the cut image is written but the controller stays in its bootloader: exit 7.
    QCOMPARE(first.exitCode, 7);
    QVERIFY2(first.err.startsWith(QStringLiteral(
                 "Warning: The .hex file has no end-of-file record: it may be cut short\n"
                 "Warning: The .hex file holds no firmware information block (0x3ffc to 0x3fff): the bootloader "
                 "would not start it\n")),
             qPrintable(first.err));
    QVERIFY(first.err.contains(QStringLiteral(
        "Writing memory 100 percent complete\n"
        "The controller is still in its bootloader: the new firmware did not start\n"
        "Failed to complete exit bootloader\n")));
    QVERIFY(first.err.endsWith(QStringLiteral(
        "padscope-cli-demo: firmware update failed: Failed to complete exit bootloader; the controller has no "
        "working program until an update completes: run 'padscope-cli-demo flash FILE.hex' again to finish it, or "
        "'padscope-cli-demo flash --resume FILE.hex' on another computer\n")));
    // The success line never appears, and standard output stays empty.
    QVERIFY(!first.err.contains(QStringLiteral("All steps complete")));
    QVERIFY(first.out.isEmpty());

    // What info says of it, where the identity is remembered and where not.
    const Result info = run({QStringLiteral("info")}, {flash, sameComputer ? here : elsewhere});
    // info succeeds either way; what it says depends on whether this config folder remembers the
    // bootloader's identity.
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.endsWith(sameComputer
                                   ? QStringLiteral("The controller is waiting in its bootloader: a firmware update did "
                                                    "not finish; padscope-cli-demo flash FILE.hex finishes it\n")
                                   : QStringLiteral("The controller answers as no known application: it may be waiting "
                                                    "in its bootloader from a firmware update that did not finish; "
                                                    "padscope-cli-demo flash --resume FILE.hex finishes it\n")),
             qPrintable(info.out));
    const Result json = run({QStringLiteral("info"), QStringLiteral("--json")}, {flash, sameComputer ? here : elsewhere});
    const QJsonObject identity = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(identity.value(QStringLiteral("waitingInBootloader")), QJsonValue(sameComputer));
    // mayBeWaitingInBootloader is true in both cases, waitingInBootloader only where the identity
    // is remembered.
    QCOMPARE(identity.value(QStringLiteral("mayBeWaitingInBootloader")), QJsonValue(true));
    QCOMPARE(identity.value(QStringLiteral("finishUpdate")).toString(),
             sameComputer ? QStringLiteral("padscope-cli-demo flash FILE.hex")
                          : QStringLiteral("padscope-cli-demo flash --resume FILE.hex"));

    QStringList arguments{QStringLiteral("flash"), NewImage};
    if (resume)
        arguments << QStringLiteral("--resume");
    // The whole image, with or without --resume, from the same config folder that info used.
    const Result second = run(arguments, {flash, sameComputer ? here : elsewhere});
    QCOMPARE(second.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(second.out, QStringLiteral("Firmware version: 3.0\n"));
        QVERIFY(second.err.contains(
            QStringLiteral("The controller was already waiting in its bootloader: the update goes on from there\n")));
        QVERIFY(second.err.endsWith(QStringLiteral("All steps complete - firmware updated successfully\n")));
        // After the update the application is identified even from the folder that remembers
        // nothing.
        const Result after = run({QStringLiteral("info")}, {flash, elsewhere});
        QVERIFY(after.out.contains(QStringLiteral("Firmware version: 3.0\n")));
    } else {
        // Without a remembered identity or --resume, entering the bootloader fails and the tool
        // points to --resume: exit 7.
        QVERIFY2(second.err.endsWith(QStringLiteral(
                     "Failed to enter bootloader\nFailed to complete verify firmware information\n"
                     "padscope-cli-demo: firmware update failed: Failed to complete verify firmware information; the "
                     "controller answers as no known application: it may be waiting in its bootloader from an update "
                     "that did not finish, which 'padscope-cli-demo flash --resume FILE.hex' finishes\n")),
                 qPrintable(second.err));
    }
}

// The images a user may pick by mistake, made from the sample by srec_cat or
// by one edited line, flashed into a kit whose flash is a file: each problem
// is refused before the link opens (exit 6) and the flash stays byte for
// byte as it was; --force goes on with what the bootloader may not start;
// an indented record is read as the record it is.
void TestCommandLine::imagesCheckedBeforeAnythingIsErased_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");  // the end of standard error (after the file's path, when refused)

    // Appended to each refusal that --force could override; the start-code and S-record refusals
    // offer no --force.
    const QString refused = QStringLiteral("; nothing was sent (--force flashes it anyway)\n");
    QTest::newRow("';' start code") << "semicolon" << false << 6 << "Line 100 is not a HEX record\n";
    QTest::newRow("S-records") << "motorola" << false << 6
                               << "not an Intel HEX file (line 1 is an S-record)\n";
    QTest::newRow("no end-of-file record")
        << "noeof" << false << 6
        << "The .hex file has no end-of-file record: it may be cut short" + refused;
    QTest::newRow("no first row") << "nofirstrow" << false << 6
                                  << "The .hex file holds no first application row (0x7c0 to "
                                     "0x7ff): the bootloader would not start it" + refused;
    QTest::newRow("no information block")
        << "noblock" << false << 6
        << "The .hex file holds no firmware information block (0x3ffc to 0x3fff): the bootloader "
           "would not start it" + refused;
    // The expected range matches the 16 bytes that -generate makes from 0x4000 up to 0x4010.
    QTest::newRow("data above the range")
        << "above" << false << 6
        << "The .hex file holds data above 0x3fff (16 bytes from 0x4000 to 0x400f), which the program "
           "flash cannot hold" + refused;
    // An indented record is read as written: the update succeeds and the flash must equal the
    // sample's.
    QTest::newRow("indented record") << "indented" << false << 0 << "All steps complete - firmware updated successfully\n";
    // Forced past the missing first row, the image is written but the bootloader does not start
    // it: exit 7, and the flash then holds the image without that row.
    QTest::newRow("no first row, forced")
        << "nofirstrow" << true << 7
        << "the controller has no working program until an update completes: run 'padscope-cli-demo flash "
           "FILE.hex' again to finish it, or 'padscope-cli-demo flash --resume FILE.hex' on another computer\n";
}

void TestCommandLine::imagesCheckedBeforeAnythingIsErased()
{
    QFETCH(QString, variant);
    QFETCH(bool, force);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    QTemporaryDir kitDir;
    QVERIFY(kitDir.isValid());
    QFile sampleFile(NewImage);
    QVERIFY(sampleFile.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sampleFile.readAll().split('\n');
    const QString path = kitDir.filePath(variant + QStringLiteral(".hex"));
    // Writes the lines back, joined as they were split; false when the open fails or nothing was
    // written.
    const auto writeLines = [&] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(lines.join('\n')) > 0;
    };
    // What the kit's flash holds afterwards, if the image is programmed.
    QString programmed = path;
    QString said;
    if (variant == QLatin1String("semicolon") || variant == QLatin1String("indented")) {
        lines[99] = variant == QLatin1String("semicolon") ? ";" + lines[99].mid(1) : "    " + lines[99];
        QVERIFY(writeLines());
        // Neither edit changes the data, so after an update the flash is compared against the
        // unchanged sample.
        programmed = NewImage;
    } else if (variant == QLatin1String("motorola")) {
        // srec_cat rewrites the sample as Motorola S-records.
        QVERIFY(srecCat({NewImage, QStringLiteral("-intel"), QStringLiteral("-o"), path, QStringLiteral("-motorola")}));
    } else if (variant == QLatin1String("noeof")) {
        // Exactly one end-of-file record must be removed; the check fails if the sample holds none
        // or several.
        QVERIFY(lines.removeAll(":00000001FF") == 1);
        QVERIFY(writeLines());
        // srec_cat reads the result only to confirm that the reference reader also misses the
        // end-of-file record; its exit code must still be 0.
        QVERIFY(srecCat({path, QStringLiteral("-intel"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-binary")}, &said));
        QVERIFY(said.contains(QStringLiteral("no end-of-file record")));
    } else {
        // -exclude 0x7C0 0x800 drops the first application row, -exclude 0x3FFC 0x4000 the
        // information block; otherwise -generate with -constant 0x55 adds 16 bytes of 0x55 from
        // 0x4000 to 0x400F.
        const QStringList edit = variant == QLatin1String("nofirstrow")
            ? QStringList{QStringLiteral("-exclude"), QStringLiteral("0x7C0"), QStringLiteral("0x800")}
            : variant == QLatin1String("noblock")
            ? QStringList{QStringLiteral("-exclude"), QStringLiteral("0x3FFC"), QStringLiteral("0x4000")}
            : QStringList{QStringLiteral("-generate"), QStringLiteral("0x4000"), QStringLiteral("0x4010"),
                          QStringLiteral("-constant"), QStringLiteral("0x55")};
        QVERIFY(srecCat(QStringList{NewImage, QStringLiteral("-intel")} + edit
                        + QStringList{QStringLiteral("-o"), path, QStringLiteral("-intel")}));
    }

    // The kit starts from the 2.17 sample, as srec_cat reads it.
    const QString flashPath = kitDir.filePath(QStringLiteral("flash.bin"));
    // The 0x7C0 bytes of 0xFF stand for the bootloader rows, and 0x7C0 + 0x3840 = 0x4000 bytes
    // must come back.
    const QByteArray before = flashWith(QStringLiteral(FIRMWARE_FIXTURES "/firmware-2.17.hex"), QByteArray(0x7C0, char(0xFF)));
    QCOMPARE(before.size(), 0x4000);
    {
        QFile flash(flashPath);
        QVERIFY(flash.open(QIODevice::WriteOnly) && flash.write(before) == before.size());
    }
    QStringList arguments{QStringLiteral("flash"), path};
    if (force)
        arguments << QStringLiteral("--force");
    // Only the flash file is set; run's own config folder applies.
    const Result result = run(arguments, {QStringLiteral("KITSIM_FLASH_FILE=") + flashPath});
    QCOMPARE(result.exitCode, exitCode);
    // A refusal ends with the path and the row's text; otherwise error is the whole end of
    // standard error.
    QVERIFY2(result.err.endsWith(exitCode == 6 ? QStringLiteral("padscope-cli-demo: %1: %2").arg(path, error) : error),
             qPrintable(result.err));

    QFile flash(flashPath);
    QVERIFY(flash.open(QIODevice::ReadOnly));
    const QByteArray after = flash.readAll();
    if (exitCode == 6) {
        // Refused: the flash is unchanged byte for byte and nothing was printed on standard
        // output.
        QVERIFY(after == before);
        QVERIFY(result.out.isEmpty());
    } else {
        // Programmed: the bootloader rows stay as before, and the rest equals srec_cat's reading
        // of the image with gaps filled with 0xFF.
        QVERIFY(after == flashWith(programmed, before));
    }
}

// Ctrl+C (SIGINT) or SIGTERM, sent to the process while it erases: the row
// under way is finished, the tool says where the controller was left and how
// to finish, and exits 130; a second run finishes the update. A SIGINT the
// tool was started with ignored (a background job of a script) stays ignored.
void TestCommandLine::flashStoppedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ignored");

    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, ignored from the start") << int(SIGINT) << true;
}

void TestCommandLine::flashStoppedBySignal()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, ignored);

    QTemporaryDir kitDir;
    QVERIFY(kitDir.isValid());
    // This row's own flash file and config folder, shared by the interrupted run and the second
    // run below.
    const QStringList environment{QStringLiteral("KITSIM_FLASH_FILE=") + kitDir.filePath(QStringLiteral("flash.bin")),
                                  QStringLiteral("XDG_CONFIG_HOME=") + kitDir.filePath(QStringLiteral("config"))};
    QProcess process;
    // Built by hand so the signal can reach the process by its id; unlike run, only
    // KITSIM_ERASE_ERROR is removed from the inherited environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    env.remove(QStringLiteral("KITSIM_ERASE_ERROR"));
    process.setProcessEnvironment(env);
    // The child inherits this process's disposition of SIGINT, which a test
    // runner in the background may itself have been given ignored.
    const auto previous = std::signal(SIGINT, ignored ? SIG_IGN : SIG_DFL);
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), {QStringLiteral("flash"), NewImage});
    const bool started = process.waitForStarted(5000);
    // Restored before QVERIFY checks the start, so a failure that returns early cannot leave the
    // test process's own SIGINT disposition changed.
    std::signal(SIGINT, previous);
    QVERIFY(started);

    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    // Printed as the erase begins (the percentages replace the line after it).
    while (!err.contains("Unlocked flash control complete") && clock.elapsed() < 10000) {
        process.waitForReadyRead(20);
        err += process.readAllStandardError();
    }
    // The signal is sent only once this line has been read, so it arrives as the erase begins.
    QVERIFY2(err.contains("Unlocked flash control complete"), err.constData());
    QVERIFY(::kill(pid_t(process.processId()), signalNumber) == 0);
    QVERIFY(process.waitForFinished(15000));
    err += process.readAllStandardError();
    const QString text = QString::fromUtf8(err);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // With SIGINT ignored from the start, the update finishes: exit 0 and the success line.
    if (ignored) {
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(text.endsWith(QStringLiteral("All steps complete - firmware updated successfully\n")));
        return;
    }
    // SIGTERM also ends with 130: both signal rows expect the same code.
    QCOMPARE(process.exitCode(), 130);
    // The row address may be lower-case hexadecimal of any length.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\nStopped at row 0x[0-9a-f]+: the controller stays in "
                                                             "its bootloader\n"))),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(
                 "padscope-cli-demo: firmware update interrupted: the controller has no working program until an "
                 "update completes: run 'padscope-cli-demo flash FILE.hex' again to finish it, or "
                 "'padscope-cli-demo flash --resume FILE.hex' on another computer\n")),
             qPrintable(text));
    QVERIFY(process.readAllStandardOutput().isEmpty());

    // As the hint says.
    const Result second = run({QStringLiteral("flash"), NewImage}, environment);
    // The same flash file and config folder and no --resume: the remembered identity lets the
    // plain command finish.
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, QStringLiteral("Firmware version: 3.0\n"));
}

// A program that a script starts in the background inherits SIGINT ignored
// (the shell does that for "cmd &"), so a Ctrl+C at the terminal reaches it
// without being meant for it. record, monitor and replay started so keep
// running through a SIGINT to their own end.
void TestCommandLine::ignoredInterruptStaysIgnored_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");

    // Made by the replay row if it does not exist yet; record's row writes to another file.
    const QString recording = dir.filePath(QStringLiteral("for-ignored-interrupt.csv"));
    QTest::newRow("record") << QStringList{"record", "--seconds", "3", "--out",
                                           dir.filePath(QStringLiteral("ignored-interrupt.csv"))}
                            << QStringList();
    QTest::newRow("monitor") << QStringList{"monitor", "--seconds", "3"} << QStringList();
    QTest::newRow("replay") << QStringList{"replay", recording, "--speed", "1"}
                            << QStringList{QStringLiteral("KITSIM_UNPLUGGED=1")};
}

void TestCommandLine::ignoredInterruptStaysIgnored()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);

    // The replay row first records 3 s of its own, unless the file remains from an earlier row in
    // dir.
    if (arguments.first() == QLatin1String("replay") && !QFileInfo::exists(arguments.at(1)))
        QCOMPARE(run({"record", "--seconds", "3", "--out", arguments.at(1)}).exitCode, 0);
    // Only for record: the output path is argument 4, removed first so that its size shows this
    // run's progress.
    const QString outputFile = arguments.first() == QLatin1String("record") ? arguments.at(4) : QString();
    if (!outputFile.isEmpty())
        QFile::remove(outputFile);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    // The child inherits this process's disposition of SIGINT.
    const auto previous = std::signal(SIGINT, SIG_IGN);
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), arguments);
    const bool started = process.waitForStarted(5000);
    // Restored before the check, so the test process never keeps SIGINT ignored.
    std::signal(SIGINT, previous);
    QVERIFY(started);

    // Under way: its first line is out.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // record is under way once its file has bytes; monitor and replay once a whole line has
    // reached standard output.
    const auto running = [&] {
        if (!outputFile.isEmpty())
            return QFileInfo(outputFile).size() > 0;
        out += process.readAllStandardOutput();
        return out.contains('\n');
    };
    while (!running() && clock.elapsed() < 10000)
        process.waitForReadyRead(20);
    QVERIFY(running());
    // Still running when the signal is sent, so an early exit would be the signal's doing.
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);

    QVERIFY(process.waitForFinished(15000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit 0 and no "interrupted" message: the SIGINT changed nothing.
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("interrupted")), qPrintable(err));
    // It ran its whole time, not just up to the signal.
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
}

// Runs the tests under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
