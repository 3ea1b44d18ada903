// The same link code through two ends: the simulated kit's hidapi replacement
// (bench_nodelink_kitsim), and the real backend on the bridge emulated at the
// kernel's interface, the same kit behind the hidraw node that umockdev serves
// (bench_nodelink_hidraw, run under umockdev-wrapper). Prints the command round
// trip (a read of 11 registers, median and 95th percentile) and the touch
// stream that arrives with the touch job at 1 ms. scripts/node-bench.sh runs
// both, one after the other.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#ifdef BENCH_EMULATED_NODE
#include "tests/umockdev/emulatedbridge.h"
#endif

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    const int streamMs = argc > 2 ? QByteArray(argv[2]).toInt() : 3000;
#ifdef BENCH_EMULATED_NODE
    const char* end = "emulated hidraw node (real backend)";
    EmulatedBridge bridge;
    if (!bridge.unavailable().isEmpty() || !bridge.failure().isEmpty()) {
        std::printf("%s: %s%s\n", end, qPrintable(bridge.unavailable()), qPrintable(bridge.failure()));
        return 1;
    }
#else
    const char* end = "simulated kit's hidapi (kitsim_hid)";
    kitsim::kit().reset();
#endif
    kitsim::kit().setDeviceMode(1);
    kitsim::kit().setSignalNoise(0);
    kitsim::kit().setFinger(300, 200);

    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    if (!link.connectDevice()) {
        std::printf("%s: the bridge did not open\n", end);
        return 1;
    }

    std::vector<double> us;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        QByteArray response;
        QElapsedTimer timer;
        timer.start();
        if (!link.readRegisters(0x20, 11, response))
            ++failed;
        else
            us.push_back(timer.nsecsElapsed() / 1e3);
    }
    std::sort(us.begin(), us.end());
    const auto at = [&us](double share) { return us.empty() ? 0.0 : us[size_t(share * (us.size() - 1))]; };

    // The touch job at 1 ms: the six touch registers from 0x10 of device mode 1, transactionID 0x00.
    int touches = 0;
    QObject::connect(&link, &ApplicationInterface::touchDataSignal, [&touches] { ++touches; });
    kitsim::kit().setConfigMemory(0x20, QByteArray::fromHex("0100001006"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < streamMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = clock.nsecsElapsed() / 1e9;
    kitsim::kit().setConfigMemory(0x20, QByteArray(1, '\0'));
    link.disconnectDevice();

    std::printf("%s:\n", end);
    std::printf("  command round trip (read 11 registers), %d rounds, %d failed: median %.0f us, 95th percentile %.0f us\n",
                rounds, failed, at(0.5), at(0.95));
    std::printf("  touch stream at a 1 ms job: %.0f touch packets per second over %.1f s\n", touches / seconds, seconds);
    return 0;
}
