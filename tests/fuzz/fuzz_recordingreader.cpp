// The recording reader, the decoder of a CSV file the user opens (perhaps cut
// off, edited or not a recording at all): any bytes must read or be refused,
// and every packet the index lists must come back within its session.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "replay/recordingreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordingReader reader(50);
    const RecordingReader::Status status = reader.read(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if ((status == RecordingReader::Status::Read) != (reader.packetCount() > 0))
        std::abort();
    int counted = 0;
    for (int s = 0; s < reader.sessions().size(); ++s) {
        const RecordingReader::Session& session = reader.sessions().at(s);
        if (session.packetCount <= 0 || session.firstPacket != counted)
            std::abort();
        counted += session.packetCount;
        qint64 previous = 0;
        for (int i = session.firstPacket; i < counted; ++i) {
            const RecordingReader::Packet packet = reader.packet(i);
            // Within a session the time line never runs back.
            if (packet.ms < previous || reader.packetAt(s, packet.ms) < i || reader.sessionOf(i) != s)
                std::abort();
            previous = packet.ms;
            if (packet.values.size() > 255)
                std::abort();
        }
    }
    if (counted != reader.packetCount())
        std::abort();
    return 0;
}
