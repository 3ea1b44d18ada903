// A whole firmware update (0x7C0 to 0x4000) through the real dialog, link and
// processor against the simulated kit, which answers at once. Its floor is
// the pauses the procedure prescribes: 5 ms after every row erase, 1 ms after
// every row write but the last, 100 ms after the last, 200 ms after entering
// and after leaving the bootloader, 5 ms after the unlock. Prints the total
// against that floor.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <sys/resource.h>
#include <cstdio>
#include <vector>

#include "app/firmwareupdatedialog.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

namespace {
// CPU time of the whole process (all threads), in milliseconds: unlike the
// total, it does not grow when other programs hold the processors.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    // The procedure logs a line per row; the figures should not time the log.
    qInstallMessageHandler(quietDebug);

    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);

    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    if (!link.connectDevice()) {
        std::printf("firmware update: the simulated bridge did not open\n");
        return 1;
    }
    QByteArray identification;
    link.identifyController(identification);

    FirmwareUpdateDialog dialog(&link);
    const QString images[] = {QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex"),
                              QStringLiteral(FIRMWARE_FIXTURES "/firmware-2.17.hex")};
    int run = 0;
    dialog.setFileChooser([&](QWidget*) { return images[run % 2]; });
    QListWidget* list = dialog.findChild<QListWidget*>(QStringLiteral("bootloaderProgressInformationListWidget"));
    dialog.show();

    const int rows = int(dialog.imageEnd() - dialog.imageStart()) / 64;
    const double floorMs = rows * 5 + (rows - 1) * 1 + 100 + 2 * 200 + 5;

    std::vector<double> totals;
    std::vector<double> cpu;
    int failed = 0;
    for (run = 0; run < runs; ++run) {
        kitsim::kit().clearCommandLog();
        QElapsedTimer timer;
        const double cpuBefore = cpuMs();
        timer.start();
        dialog.runBootloaderProcedure();
        totals.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - cpuBefore);
        const QString last = list->count() ? list->item(list->count() - 1)->text() : QString();
        if (last != QLatin1String("Closing window in 5 seconds"))
            ++failed;
    }
    const int commands = kitsim::kit().commandLog().size();
    link.disconnectDevice();

    std::sort(totals.begin(), totals.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = totals[totals.size() / 2];
    std::printf("firmware update: %d rows erased and written, %d commands per update, %d runs, %d failed\n", rows,
                commands, runs, failed);
    std::printf("  total median %.0f ms (best %.0f, worst %.0f); floor of prescribed pauses %.0f ms; ratio %.2f\n",
                median, totals.front(), totals.back(), floorMs, median / floorMs);
    std::printf("  beyond the floor: %.0f ms, %.0f us per command; CPU time of all threads %.0f ms per update\n",
                median - floorMs, (median - floorMs) * 1000.0 / commands, cpu[cpu.size() / 2]);
    return 0;
}
