// Decoding of transactions into packets, with the CSV recording on. The input
// is a run of transactions, each a length byte and that many bytes
// (transactionID, commandID, i2cStatus, payload), as the decoder hands them
// on. The recording goes to a scratch desktop folder.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "protocol/packetdecodeworker.h"
#include "protocol/transactionprocessor.h"

namespace {
QTemporaryDir* home = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    home = new QTemporaryDir;
    qputenv("HOME", home->path().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TransactionProcessor processor;
    PacketDecodeWorker worker(&processor);
    int delivered = 0;
    const auto count = [&delivered] { ++delivered; };
    QObject::connect(&processor, &TransactionProcessor::touchPacketSignal, count);
    QObject::connect(&processor, &TransactionProcessor::gesturePacketSignal, count);
    QObject::connect(&processor, &TransactionProcessor::selfRawPacketSignal, count);
    QObject::connect(&processor, &TransactionProcessor::selfADCPacketSignal, count);
    QObject::connect(&processor, &TransactionProcessor::selfNormalizedPacketSignal, count);
    QObject::connect(&processor, &TransactionProcessor::firmwareInformationPacketSignal, count);
    QObject::connect(&processor, &TransactionProcessor::approachModeSignal, count);
    QObject::connect(&processor, &TransactionProcessor::updateParameterSignal, count);
    if (!processor.startRecording())
        std::abort();

    size_t position = 0;
    while (position < size) {
        const size_t length = std::min<size_t>(data[position], size - position - 1);
        worker.processPacket(QByteArray(reinterpret_cast<const char*>(data + position + 1), int(length)));
        position += 1 + length;
    }
    processor.stopRecording();
    QCoreApplication::processEvents();  // the deliveries reach the GUI side
    QFile::remove(processor.recordingFilePath());
    return 0;
}
