#include "protocol/wholefilewriter.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

QString WholeFileWriter::reasonOf(const QFileDevice& file, int error)
{
    // A file device that only knows that something failed says "Unknown
    // error"; the system knows better.
    const QString text = file.errorString();
    if (error != 0 && (text.isEmpty() || text == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(error));
    return text;
}

bool WholeFileWriter::write(const QString& path, const QByteArray& contents, QString& reason, bool text)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(text ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly)) {
        reason = reasonOf(file, errno);
        return false;
    }
    // The device keeps a small file in its buffer until commit(), and
    // commit() does not see a failure of that last flush: it would rename
    // the short (often empty) new file over the old one. The flush is done
    // and checked here, so that such a file is dropped instead.
    errno = 0;
    if (file.write(contents) != contents.size() || !file.flush()) {
        reason = reasonOf(file, errno);
        file.cancelWriting();
        file.commit();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        reason = reasonOf(file, errno);
        return false;
    }
    return true;
}
