#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "kitsim/kit/kit.h"

namespace kitsim {

class PtyKitPrivate;

// The simulated kit served over a pseudo-terminal: the host opens path() as
// a serial port. A thread of its own answers commands and streams touch
// frames in real time (SerialKit gives the framing). The kit keeps the
// terminal's other side open itself, so the host may open and close the port
// as often as it likes; hangUp() takes the line away as an unplugged adapter
// would. Every member is thread-safe.
class PtyKit
{
public:
    explicit PtyKit(int deviceMode = 1);
    ~PtyKit();
    PtyKit(const PtyKit&) = delete;
    PtyKit& operator=(const PtyKit&) = delete;

    // Creates the terminal and starts serving it; false with a reason when
    // the system has no pseudo-terminal to give.
    bool start(QString* error = nullptr);
    // The terminal the host opens, e.g. /dev/pts/3 (empty before start()).
    QString path() const;
    // Stops serving and closes the terminal; the host's open port hangs up.
    void stop();
    void hangUp() { stop(); }
    bool isRunning() const;

    void setTouchPeriod(int ms);
    void setDeviceMode(int mode);
    int deviceMode() const;
    quint8 registerValue(int address) const;
    void setRegister(int address, quint8 value);
    quint8 configValue(int address) const;
    void setFingerMotion(FingerMotion motion);
    void setFinger(int x, int y);
    // Bytes put on the line as they are (noise, a frame built by a test).
    void injectBytes(const QByteArray& bytes);

    QList<QByteArray> commandLog() const;
    void clearCommandLog();
    int touchFramesSent() const;

private:
    std::unique_ptr<PtyKitPrivate> d;
};

}
