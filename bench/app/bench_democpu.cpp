// The demo under a fixed load: the same MainWindow and in-process simulated
// kit as padscope-demo, with the interface dialog answered (USB/I2C bridge).
//   bench_democpu [seconds] [touch|gestures]
// touch (the default): the touch tab shown and the bridge's touch job set to
// one frame per millisecond. gestures: the gestures tab (and the gesture
// window) shown, the jobs at the rates the link sets up. It runs until
// killed, or for the seconds given as argument 1 (0: until killed).
// The figure itself (CPU share of one core, from /proc) is taken from outside
// by scripts/cpu-share.sh, so it covers the whole process: read thread,
// worker thread and painting.

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "kitsim/kit/kit.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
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
        // A job's control byte is its period in milliseconds on the simulated bridge.
        kitsim::kit().setConfigMemory(0x20, QByteArray(1, char(1)));
        std::printf("streaming touch frames at 1 kHz, device mode %d\n", window.applicationInterface().deviceMode());
    }
    std::fflush(stdout);

    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
    return application.exec();
}
