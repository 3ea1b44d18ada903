// Command round trip through the real USB transport and the simulated kit,
// which answers at once: sendCommand writes the output report, the read
// thread picks up the answer, the decoder and the processor's worker hand it
// back. Prints the median and spread of the time per sendCommand.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int commands = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;

    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);

    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    if (!link.connectDevice()) {
        std::printf("command round trip: the simulated bridge did not open\n");
        return 1;
    }
    const QByteArray read = QByteArray::fromHex("010504AA012001");

    std::vector<double> micros;
    micros.reserve(size_t(commands));
    int failed = 0;
    for (int i = 0; i < commands + 200; ++i) {
        QByteArray response;
        QElapsedTimer timer;
        timer.start();
        const bool ok = link.sendCommand(read, response);
        const double us = timer.nsecsElapsed() / 1e3;
        if (!ok)
            ++failed;
        if (i >= 200) // the first ones warm up threads and caches
            micros.push_back(us);
    }
    link.disconnectDevice();

    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double q) { return micros[size_t(q * (micros.size() - 1))]; };
    std::printf("command round trip: %d register reads through the USB transport and the simulated kit\n",
                commands);
    std::printf("  median %.1f us, 10%% %.1f us, 90%% %.1f us, 99%% %.1f us, max %.1f us, failed %d\n", at(0.5),
                at(0.1), at(0.9), at(0.99), micros.back(), failed);
    return 0;
}
