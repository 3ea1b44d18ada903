#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/commandlinetool.h"

namespace {

const CommandLineTool* tool = nullptr;

// The protocol's debug lines would mix with the tool's one-line errors, so
// they reach standard error only with --verbose, or where QT_LOGGING_RULES
// turns a subsystem's log on (a line of a padscope.* category that gets here
// has passed its category's rules).
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool subsystemLog = type == QtDebugMsg && context.category && qstrncmp(context.category, "padscope.", 9) == 0;
    if (type != QtFatalMsg && !subsystemLog && !(tool && tool->verbose()))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

}

int main(int argc, char* argv[])
{
    qInstallMessageHandler(messageHandler);
    // Every subsystem's debug log is off unless --verbose asks for it;
    // QT_LOGGING_RULES, read after these rules, can still turn one on or off.
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose = verbose || qstrcmp(argv[i], "--verbose") == 0;
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("padscope.*.debug=true")
                                             : QStringLiteral("padscope.*.debug=false"));
    // A monitor piped into a reader that stops (head) sees its writes fail
    // and ends cleanly, putting the bridge's jobs back, instead of being
    // killed by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    QCoreApplication::setApplicationVersion(QStringLiteral(PADSCOPE_VERSION));
    CommandLineTool commandLineTool;
    tool = &commandLineTool;
    const int code = int(commandLineTool.run(QCoreApplication::arguments()));
    // Every command has finished with the kit by now (jobs it started are put
    // back). Closing the link would still wait for the read thread's current
    // read, up to its 100 ms time-out, which would double what a short command
    // costs a script; the system closes the device at exit instead.
    std::fflush(nullptr);
    std::_Exit(code);
}
