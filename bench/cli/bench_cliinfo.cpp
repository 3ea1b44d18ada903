// `padscope-cli-demo info` from process start to exit, against what the
// command itself costs: the same steps (open the link, identify, close) timed
// in process through the real transport and the simulated kit. The
// difference is process start-up, Qt's own set-up and the exit.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

namespace {

struct Figures
{
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(ns / 1e6); }
    double at(double q)
    {
        std::sort(ms.begin(), ms.end());
        return ms[size_t(q * (ms.size() - 1))];
    }
    void print(const char* what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("  %-34s median %7.2f ms, 10%% %7.2f ms, 90%% %7.2f ms, max %7.2f ms\n", what, at(0.5), at(0.1),
                    at(0.9), ms.back());
    }
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 30;

    Figures whole;
    int failed = 0;
    for (int i = 0; i < runs + 2; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(PADSCOPE_CLI_DEMO), {QStringLiteral("info")});
        process.waitForFinished(10000);
        const qint64 ns = timer.nsecsElapsed();
        if (process.exitCode() != 0)
            ++failed;
        if (i >= 2) // the first runs fill the page cache
            whole.add(ns);
    }

    Figures open, identify, close, steps;
    kitsim::kit().reset();
    for (int i = 0; i < runs; ++i) {
        ApplicationInterface link;
        link.setLinkKind(ApplicationInterface::UsbBridgeLink);
        QElapsedTimer timer;
        timer.start();
        const bool opened = link.connectDevice();
        const qint64 t1 = timer.nsecsElapsed();
        QByteArray answer;
        const bool identified = opened && link.identifyController(answer);
        const qint64 t2 = timer.nsecsElapsed();
        link.disconnectDevice();
        const qint64 t3 = timer.nsecsElapsed();
        if (!identified)
            ++failed;
        open.add(t1);
        identify.add(t2 - t1);
        close.add(t3 - t2);
        steps.add(t3);
    }

    std::printf("padscope-cli-demo info: %d runs, %d failed\n", runs, failed);
    whole.print("whole process (start to exit)");
    steps.print("in process: open+identify+close");
    open.print("  open the link");
    identify.print("  identification round trip");
    close.print("  close the link");
    return 0;
}
