/*
 * Reads the user's gesture list from text into at most Capacity entries, keeps a message for each
 * line it skips, and turns an entry's picture name into a .png path inside the folder the table
 * was loaded for. load opens the file and hands the stream to the constructor, which parses it
 * line by line. find and picturePath then serve lookups, while defaultFolder and defaultFolderFor
 * choose the folder beforehand. Entries keep file order.
 */
#include "viewmodels/customgesturefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTextStream>

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(visualLog, "padscope.visual")
}

namespace {

// Joined to a base directory by defaultFolderFor; FileName is joined to that folder by load.
const char *const FolderName = "customGesture";
const char *const FileName = "customGesture.txt";

} // namespace

CustomGestureFile::CustomGestureFile(const QString &folder, QTextStream &in)
    : m_folder(folder)
{
    // Counts every line read, comment and blank lines included, so a reject message names the line
    // as it sits in the file.
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        // Only a '!' in the very first column marks a comment; a leading space makes the line an
        // ordinary one.
        if (line.startsWith(QLatin1Char('!')))
            continue;
        // Fields are taken as written: empty parts kept, blanks not trimmed.
        const QStringList fields = line.split(QLatin1Char(','));
        // "5,Wave" has two fields and is rejected; in "5,Wave,wave,extra" everything after the
        // third field is ignored.
        if (fields.size() < 3) {
            // A blank line is not worth a complaint.
            if (!line.trimmed().isEmpty())
                reject(lineNumber, line, QStringLiteral("fewer than three fields"));
            continue;
        }
        // Checked before the picture name, so once the table is full every later line with three
        // fields is reported as over capacity.
        if (m_entries.size() >= Capacity) {
            reject(lineNumber, line, QStringLiteral("more than %1 entries").arg(Capacity));
            continue;
        }
        // Taken untrimmed, so " wave" passes the check and becomes " wave.png".
        const QString picture = fields.at(2);
        if (!isPlainPictureName(picture)) {
            reject(lineNumber, line, QStringLiteral("picture name is not a plain file name"));
            continue;
        }
        Entry entry;
        // Text that is not a decimal number gives 0; the ID is a byte.
        entry.id = quint8(fields.at(0).toUInt(nullptr, 10));
        entry.name = fields.at(1);
        entry.pictureName = picture;
        m_entries.append(entry);
    }
}

void CustomGestureFile::reject(int lineNumber, const QString &line, const QString &reason)
{
    // The multi-argument arg fills %2 and %3 in one pass, so a '%' inside the reason or the line
    // is not substituted again; the line is cut to 80 characters.
    const QString message = QStringLiteral("customGesture.txt line %1 skipped (%2): %3")
                                .arg(lineNumber)
                                .arg(reason, line.left(80));
    m_rejects.append(message);
    qCDebug(visualLog).noquote() << message;
}

CustomGestureFile CustomGestureFile::load(const QString &folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(FileName)));
    // The empty table still carries the folder, so picturePath stays inside it and rejects() is
    // empty.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        CustomGestureFile empty;
        empty.m_folder = folder;
        return empty;
    }
    QTextStream in(&file);
    return CustomGestureFile(folder, in);
}

QString CustomGestureFile::defaultFolderFor(const QString &applicationDirectory,
                                            const QString &userConfigurationDirectory)
{
    const QString besideProgram = QDir(applicationDirectory).filePath(QLatin1String(FolderName));
    // The program's folder wins when it exists, or when no user folder is given; otherwise the
    // user path is returned whether or not it exists.
    if (QFileInfo(besideProgram).isDir() || userConfigurationDirectory.isEmpty())
        return besideProgram;
    return QDir(userConfigurationDirectory).filePath(QLatin1String(FolderName));
}

QString CustomGestureFile::defaultFolder()
{
    // The same user folder that keeps conf.ini when the program's own folder
    // cannot be written.
    QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (user.isEmpty())
        user = QDir::homePath() + QStringLiteral("/.config/padscope");
    return defaultFolderFor(QCoreApplication::applicationDirPath(), user);
}

bool CustomGestureFile::isPlainPictureName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The ".." test also turns away names such as "a..b".
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return false;
    // A drive prefix ("C:x") or a control character has no place in a base name.
    for (const QChar c : name) {
        if (c == QLatin1Char(':') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

const CustomGestureFile::Entry *CustomGestureFile::find(quint8 id) const
{
    for (const Entry &entry : m_entries) {
        // With duplicate IDs the earliest line wins; the pointer refers into this object's list.
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QString CustomGestureFile::picturePath(const Entry &entry) const
{
    // ".png" is always appended: "wave" becomes "<folder>/wave.png".
    return QDir(m_folder).filePath(entry.pictureName + QStringLiteral(".png"));
}
