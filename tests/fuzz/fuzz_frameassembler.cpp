// Frame reassembly of the bridge's inbound stream. The first byte of the input
// seeds how the rest is cut into chunks, as reports and reads cut a real
// stream; a chunk of one byte stands for the bridge's one-byte read, which
// restarts the stream. Every frame handed on must lie within what was fed.

#include <QByteArray>
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

#include "link/frameassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FrameAssembler decoder;
    qint64 emitted = 0;
    QObject::connect(&decoder, &FrameAssembler::frameAssembledSignal,
                     [&emitted](quint8, quint8, quint8, const QByteArray& payload) { emitted += 1 + payload.size(); });

    quint32 seed = data[0] | 1u;
    size_t position = 1;
    qint64 fed = 0;
    while (position < size) {
        seed = seed * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(size - position, 1 + (seed >> 16) % 80);
        if (chunk == 1 && (seed & 0x100)) {
            decoder.clearPendingBytes();
        } else {
            decoder.appendStreamBytes(QByteArray(reinterpret_cast<const char*>(data + position), int(chunk)));
            fed += qint64(chunk);
        }
        position += chunk;
    }
    // Each frame takes at least its payload and length byte from the stream:
    // nothing is made up.
    if (emitted > fed || decoder.pendingSize() > fed)
        std::abort();
    return 0;
}
