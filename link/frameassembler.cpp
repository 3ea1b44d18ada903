#include "link/frameassembler.h"

FrameAssembler::FrameAssembler(QObject* parent)
    : QObject(parent)
{
}

void FrameAssembler::appendStreamBytes(QByteArray dataToProcess)
{
    // Work on the chunk itself when nothing is pending (the common case of a
    // report that starts on a frame boundary): no copy of the stream.
    QByteArray buffer;
    if (pending.isEmpty()) {
        buffer = dataToProcess;
    } else {
        pending.append(dataToProcess);
        buffer = pending;
    }
    pending.clear();

    const int size = buffer.size();
    const uchar* bytes = reinterpret_cast<const uchar*>(buffer.constData());
    int pos = 0;
    bool begun = false;
    while (pos < size) {
        const int len = bytes[pos];
        if (len >= size - pos)
            break; // the frame is not complete yet

        // A frame shorter than its header reads the missing fields as 0; a
        // frame never borrows bytes of the next one.
        const quint8 transactionID = len >= 1 ? bytes[pos + 1] : 0;
        const quint8 commandID = len >= 2 ? bytes[pos + 2] : 0;
        const quint8 i2cStatus = len >= 3 ? bytes[pos + 3] : 0;
        const QByteArray payload = len >= 4 ? buffer.mid(pos + 4, len - 3) : QByteArray();
        pos += len + 1;
        if (!begun) {
            begun = true;
            emit framesBeginSignal();
        }
        emit frameAssembledSignal(transactionID, commandID, i2cStatus, payload);
    }
    if (begun)
        emit framesEndSignal();
    if (pos < size)
        pending = pos == 0 ? buffer : buffer.mid(pos);
}

void FrameAssembler::clearPendingBytes()
{
    pending.clear();
}
