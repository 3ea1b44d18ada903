#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class QTextStream;

// The user's own gestures: customGesture/customGesture.txt with one picture
// per gesture beside it. A line starting with '!' is a comment; every other
// line is "ID,name,picture", the ID in decimal, the picture a base name that
// becomes <folder>/<picture>.png.
//
// The picture name is outside input that picks a file, so only a plain base
// name is taken (no folder separators, no "..", not empty) and the file is
// always looked up inside the customGesture folder. Lines that cannot be
// used are skipped with a debug line saying why.
class CustomGestureFile
{
public:
    struct Entry
    {
        quint8 id = 0;
        QString name;
        QString pictureName;
    };

    static constexpr int Capacity = 16;

    CustomGestureFile() = default;
    // Entries read from text; folder is where the pictures are looked up.
    CustomGestureFile(const QString &folder, QTextStream &in);

    // Reads <folder>/customGesture.txt; a missing or unreadable file gives
    // an empty table.
    static CustomGestureFile load(const QString &folder);
    // The customGesture folder beside the executable; when there is none,
    // the same folder in the user's configuration folder for the program.
    static QString defaultFolder();
    static QString defaultFolderFor(const QString &applicationDirectory, const QString &userConfigurationDirectory);

    static bool isPlainPictureName(const QString &name);

    const QVector<Entry> &entries() const { return m_entries; }
    // Skipped lines, each with its reason, as written to the debug output.
    const QStringList &rejects() const { return m_rejects; }
    QString folder() const { return m_folder; }

    // First entry with this ID, or nullptr.
    const Entry *find(quint8 id) const;
    QString picturePath(const Entry &entry) const;

private:
    void reject(int lineNumber, const QString &line, const QString &reason);

    QString m_folder;
    QVector<Entry> m_entries;
    QStringList m_rejects;
};
