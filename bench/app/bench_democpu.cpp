// The demo under a fixed load: the same MainWindow and in-process simulated
// kit as padscope-demo, with the interface dialog answered (USB/I2C bridge).
//   bench_democpu [seconds] [touch|gestures]
// touch (the default): the touch tab shown and the bridge's touch and self
// normalized jobs set to one frame per millisecond. gestures: the gestures
// tab (and the gesture window) shown, the jobs at the rates the link sets up.
// After a few seconds of warm-up it measures for the seconds given (default
// 60) and prints the CPU time of every thread of the process as a share of
// one core, from the threads' own clocks, then the utility's threads apart
// from the simulated kit's (the kit's threads are named "kitsim..."). With 0
// seconds it runs until killed and prints nothing (for a profiler).
// scripts/cpu-share.sh runs it under Xvfb, so that the window really paints.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "kitsim/kit/kit.h"
#include "threadcpu.h"

namespace {
constexpr int WarmUpMs = 3000;
// Job slots of the bridge's configuration memory: the control byte of a
// job is its period in milliseconds on the simulated bridge.
constexpr int TouchJobControl = 0x20;
constexpr int SelfNormalizedJobControl = 0x34;
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const bool gesturesTab = argc > 2 && QByteArray(argv[2]) == "gestures";

    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<InterfaceSelection*>(QApplication::activeModalWidget())) {
            dialog->findChild<QRadioButton*>("USBRadio")->setChecked(true);
            dialog->findChild<QPushButton*>("ApplyBut")->click();
        }
    });
    answerer.start(10);

    QTemporaryDir settings;
    MainWindow window(InterfaceSelection::modalChooser(settings.filePath("conf.ini")), &application);
    answerer.stop();
    if (!window.applicationInterface().isConnected()) {
        std::fprintf(stderr, "bench_democpu: the simulated kit did not open\n");
        return 1;
    }
    window.findChild<QAction*>(gesturesTab ? "actionConfigure_Gestures" : "actionConfigure_Touch")->trigger();
    window.show();

    if (gesturesTab) {
        std::printf("streaming at the default job rates, gestures tab, device mode %d\n",
                    window.applicationInterface().deviceMode());
    } else {
        kitsim::kit().setConfigMemory(TouchJobControl, QByteArray(1, char(1)));
        kitsim::kit().setConfigMemory(SelfNormalizedJobControl, QByteArray(1, char(1)));
        std::printf("streaming touch and self normalized frames at 1 kHz each, touch tab, device mode %d\n",
                    window.applicationInterface().deviceMode());
    }
    std::fflush(stdout);
    if (seconds <= 0)
        return application.exec();

    QMap<qint64, ThreadCpu::Thread> before;
    QElapsedTimer wall;
    QTimer::singleShot(WarmUpMs, &application, [&] {
        before = ThreadCpu::sample();
        wall.start();
        QTimer::singleShot(seconds * 1000, &application, [&] {
            const QMap<qint64, ThreadCpu::Thread> after = ThreadCpu::sample();
            const qint64 wallNs = wall.nsecsElapsed();
            std::printf("CPU time of each thread over %.1f s, as a share of one core:\n", wallNs / 1e9);
            std::printf("%s", qPrintable(ThreadCpu::report(ThreadCpu::spent(before, after), wallNs, getpid())));
            std::fflush(stdout);
            application.quit();
        });
    });
    return application.exec();
}
