#pragma once
// A pseudo-terminal whose far side the test holds: the code under test opens
// slavePath() (as a serial port) or is handed slaveDescriptor() (as a
// device's node), the test reads and writes the master.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios settings;
        ::tcgetattr(slave, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = QString::fromLocal8Bit(name);
    }
    ~PtyPair() { hangUp(); }

    bool isValid() const { return master >= 0; }
    QString slavePath() const { return path; }
    int slaveDescriptor() const { return slave; }

    void write(const QByteArray& bytes) { QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

    // What reached the master within timeoutMs, or as soon as `expected`
    // bytes are there; keeps the test's event loop turning meanwhile.
    QByteArray read(int expected, int timeoutMs = 2000)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < expected && timer.elapsed() < timeoutMs) {
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
            else
                QTest::qWait(2);
        }
        return got;
    }

    // Closing the master hangs the terminal up, as unplugging an adapter does.
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        master = slave = -1;
    }

private:
    int master = -1;
    int slave = -1;
    QString path;
};
