#pragma once
// A real file system with no space left: a small tmpfs mounted on a folder of
// the test's own, filled up after the files a test puts there first, and
// unmounted when the object goes. Mounting needs root; without it (or where
// the kernel refuses) usable() is false and skipReason() says why, for QSKIP.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

class FullFileSystem
{
public:
    explicit FullFileSystem(int kilobytes = 16)
    {
        if (::geteuid() != 0) {
            reason = QStringLiteral("mounting a full file system needs root");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", folder.path().toLocal8Bit().constData(), "tmpfs", 0, options.constData()) != 0) {
            reason = QStringLiteral("tmpfs cannot be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted = true;
    }
    ~FullFileSystem()
    {
        if (mounted)
            ::umount2(folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool usable() const { return mounted; }
    QString skipReason() const { return reason; }
    QString filePath(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // Writes contents to name (before fill(), to have a file that a save is to keep).
    bool put(const QString& name, const QByteArray& contents) const
    {
        QFile file(filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
    }
    // Takes every byte left, with a filler file; true once a write was refused for space.
    bool fill() const
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        for (int i = 0; i < 1 << 16; ++i) {
            errno = 0;
            if (filler.write(block) != block.size())
                return errno == ENOSPC || filler.error() != QFileDevice::NoError;
        }
        return false;
    }
    // Gives the space back.
    void empty() const { QFile::remove(filePath(QStringLiteral(".filler"))); }
    // The folder's names, without the filler's.
    QStringList names() const
    {
        QStringList found = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        found.removeAll(QStringLiteral(".filler"));
        return found;
    }

private:
    QTemporaryDir folder;
    bool mounted = false;
    QString reason;
};
