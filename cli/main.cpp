#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/commandlinetool.h"

namespace {

const CommandLineTool* tool = nullptr;

// The protocol's debug lines would mix with the tool's one-line errors, so
// they reach standard error only with --verbose.
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg && !(tool && tool->verbose()))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

}

int main(int argc, char* argv[])
{
    qInstallMessageHandler(messageHandler);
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
