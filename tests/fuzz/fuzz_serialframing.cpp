// The serial link's frame search over received bytes. The first byte of the
// input seeds how the rest is cut into reads. Every frame handed on must be
// a length byte with exactly that many payload bytes (at most 127), nothing
// may be made up, and the frames must not depend on how the bytes were cut.

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

#include "link/serialtransport.h"

namespace {
QList<QByteArray> search(const QList<QByteArray>& reads, int* pending)
{
    SerialTransport transport;
    QList<QByteArray> frames;
    QObject::connect(&transport, &SerialTransport::streamBytesSignal,
                     [&frames](const QByteArray& frame) { frames.append(frame); });
    for (const QByteArray& read : reads)
        transport.processSerialData(read);
    *pending = transport.pendingSize();
    return frames;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("padscope.link.serial.debug=false"));
        return true;
    }();
    Q_UNUSED(quiet)

    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QList<QByteArray> reads;
    quint32 seed = data[0] | 1u;
    for (int position = 0; position < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const int chunk = 1 + int((seed >> 16) % 80);
        reads.append(stream.mid(position, chunk));
        position += chunk;
    }

    int pending = 0;
    const QList<QByteArray> frames = search(reads, &pending);
    qint64 taken = 0;
    for (const QByteArray& frame : frames) {
        if (frame.isEmpty() || frame.size() > SerialTransport::MaxPayload + 1
            || quint8(frame.at(0)) + 1 != frame.size())
            std::abort();
        taken += frame.size() + 2; // with its start and end bytes
    }
    if (taken + pending > stream.size())
        std::abort();

    int wholePending = 0;
    if (search({stream}, &wholePending) != frames || wholePending != pending)
        std::abort();
    return 0;
}
