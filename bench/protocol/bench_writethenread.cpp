// Back-to-back register write and read of the same registers through the
// real USB transport and the simulated kit: every write is followed by the
// transport's own read-back (transactionID 0xAA, as reads), so each read has
// to tell its answer from that read-back. Prints the wrong and failed answers
// and the time per round.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    kitsim::kit().reset();
    kitsim::kit().setRealTime(false);
    kitsim::kit().setDeviceMode(1);

    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    if (!link.connectDevice()) {
        std::printf("write then read: the simulated bridge did not open\n");
        return 1;
    }

    // Write 0x20 (its own value), then read 11 registers from 0x20, and once
    // more with a read of exactly the registers the read-back reads.
    int wrong = 0;
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < rounds; ++round) {
        const int count = round % 2 == 0 ? 11 : 1;
        const quint8 value = kitsim::kit().registerValue(0x20);
        QByteArray response;
        if (!link.writeRegister(0x20, value) || !link.readRegisters(0x20, quint8(count), response)) {
            ++failed;
            continue;
        }
        if (response.size() != 4 + count || quint8(response.at(3)) != 0x20
            || response.mid(4) != kitsim::kit().registers(0x20, count))
            ++wrong;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    link.disconnectDevice();

    std::printf("write then read: %d rounds (write 0x20, read 11 or 1 registers from 0x20)\n", rounds);
    std::printf("  wrong answers %d, failed commands %d, %.3f ms per round\n", wrong, failed, ms / rounds);
    return 0;
}
