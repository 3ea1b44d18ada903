#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include "cli/exitcode.h"
#include "config/parameterprofile.h"
#include "protocol/applicationinterface.h"
#include "protocol/bridgejobservice.h"

// padscope-cli: one command per run against the kit, on the same
// ApplicationInterface as the window. Results go to standard output (text, or
// JSON with --json); every error is one line on standard error, and the exit
// code says what kind of failure it was.
class CommandLineTool : public QObject
{
    Q_OBJECT
public:
    explicit CommandLineTool(QObject* parent = nullptr);
    ~CommandLineTool() override;

    // arguments include the program name, as QCoreApplication::arguments().
    ExitCode run(const QStringList& arguments);

    // Whether Qt's debug lines (the protocol's own log) reach standard error.
    bool verbose() const { return verboseOutput; }

private:
    ExitCode runCommand(const QString& command, const QStringList& arguments);
    ExitCode usageError(const QString& message);
    // Flushes standard output: a result whose output did not get out fails.
    ExitCode finish(ExitCode result);
    ExitCode fail(ExitCode code, const QString& message);

    bool setUpLink(QString& error);
    ExitCode openLink();
    // The exit code and message of a command that failed, from its answer.
    ExitCode commandFailure(const QString& what, const QByteArray& answer);
    bool readSeconds(int& seconds, bool required);

    ExitCode listCommand();
    ExitCode infoCommand();
    ExitCode readCommand(const QStringList& arguments);
    ExitCode writeCommand(const QStringList& arguments);
    ExitCode controllerCommand(const QStringList& arguments);
    ExitCode profileCommand(const QStringList& arguments);
    ExitCode profileSave(const QString& path);
    ExitCode profileLoad(const ParameterProfile& profile, const QString& path);
    ExitCode recordCommand();
    ExitCode monitorCommand();
    ExitCode replayCommand(const QStringList& arguments);
    ExitCode flashCommand(const QStringList& arguments);

    // Keeps the bridge's job slots, to put back by restoreJobs().
    ExitCode saveJobs();
    // Starts the touch and self normalized jobs as the window does after
    // opening, keeping the job slots to put back by restoreJobs().
    ExitCode startJobs();
    // Puts the kept job slots back; the failure, reported, when one was not.
    ExitCode restoreJobs();
    // Runs the event loop for seconds (forever when negative) or until the
    // link is lost; false if it was lost.
    bool runFor(int seconds);

    QString helpText() const;
    void printJson(const QJsonObject& object);
    // The JSON result of flash, write or profile load: outcome, the bridge
    // and the seconds since the command began; result() prints it once.
    QJsonObject resultObject(const QString& outcome) const;
    void printResult(const QJsonObject& result);
    // The command's text result, unless --quiet or --json asks for none.
    bool textResult() const { return !quiet && !jsonResult; }

    QCommandLineParser parser;
    ApplicationInterface link;
    QTextStream out;
    QTextStream err;
    bool verboseOutput = false;
    bool quiet = false;
    bool jsonResult = false;
    bool jsonResultPrinted = false;
    QString lastError;
    QElapsedTimer commandTime;
    bool linkLost = false;
    bool interrupted = false;   // the last runFor ended by SIGINT or SIGTERM
    bool readerClosedOutput = false;  // monitor's reader closed the pipe
    BridgeJobService jobs{link};
};
