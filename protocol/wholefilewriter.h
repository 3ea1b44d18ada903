#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Every file the utility saves whole (profiles, the log, pictures, reports,
// settings) goes through here: written beside the old one and renamed over
// it only once every byte reached the disk, so a failed save leaves the old
// file as it was and says why in the system's words ("No space left on
// device"), never "Unknown error".
class WholeFileWriter
{
public:
    // Replaces path with contents (text: with the platform's line ends);
    // false, with why in reason, when the old file is left as it was.
    static bool write(const QString& path, const QByteArray& contents, QString& reason, bool text = false);
    // Why an operation on file failed: its own text where it has one, else
    // the system's text of error (the errno that the failed call left).
    static QString reasonOf(const QFileDevice& file, int error);
};
