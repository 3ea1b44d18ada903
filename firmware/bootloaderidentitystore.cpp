/*
 * Keeps remembered four-byte bootloader identities in an INI file under two keys: a shared list of
 * hexadecimal strings and a list of "KEY IDENTITY" entries for single bridges. identities() reads
 * the shared list first and then the entries of this store's bridge key, dropping malformed
 * entries and duplicates. contains and remember both go through identities(), so remember writes
 * an identity only when neither list already yields it, and files it under the bridge key when one
 * is set.
 */
#include "firmware/bootloaderidentitystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString IdentitiesKey = QStringLiteral("bootloader/identities");
// Entries "KEY IDENTITY": the bridge's key (which may hold blanks, never at
// its end) and the identity's eight hexadecimal digits after the last blank.
const QString BridgeIdentitiesKey = QStringLiteral("bootloader/bridgeIdentities");
constexpr int IdentitySize = 4;

QByteArray identityOf(const QString& text)
{
    const QByteArray identity = QByteArray::fromHex(text.trimmed().toLatin1());
    // A hand-edited entry that is not four bytes names no identity.
    return identity.size() == IdentitySize ? identity : QByteArray();
}

}

QString BootloaderIdentityStore::defaultFilePath()
{
    // Every "-cli" in the name is removed, so "padscope-cli-demo" becomes "padscope-demo" and the
    // file is <config>/padscope-demo/firmware-update.ini.
    QString program = QCoreApplication::applicationName();
    program.remove(QStringLiteral("-cli"));
    if (program.isEmpty())
        program = QStringLiteral("padscope");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir(folder).filePath(program + QStringLiteral("/firmware-update.ini"));
}

BootloaderIdentityStore::BootloaderIdentityStore(const QString& filePath, const QString& bridgeKey)
    : path(filePath)
    , bridge(bridgeKey)
{
}

QList<QByteArray> BootloaderIdentityStore::identities() const
{
    QList<QByteArray> found;
    // An empty path reads no file and names no identity.
    if (path.isEmpty())
        return found;
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& text : settings.value(IdentitiesKey).toStringList()) {
        const QByteArray identity = identityOf(text);
        if (!identity.isEmpty() && !found.contains(identity))
            found.append(identity);
    }
    // Without a bridge key, entries of single bridges are ignored entirely.
    if (bridge.isEmpty())
        return found;
    for (const QString& entry : settings.value(BridgeIdentitiesKey).toStringList()) {
        // The last blank splits key from identity. If there is no blank, lastIndexOf gives -1, and
        // the check blank > 0 also drops an entry whose only blank is its first character.
        const int blank = entry.lastIndexOf(QLatin1Char(' '));
        const QByteArray identity = identityOf(entry.mid(blank + 1));
        if (blank > 0 && entry.left(blank) == bridge && !identity.isEmpty() && !found.contains(identity))
            found.append(identity);
    }
    return found;
}

bool BootloaderIdentityStore::contains(const QByteArray& identity) const
{
    // A wrongly sized identity is refused before the file is read.
    return identity.size() == IdentitySize && identities().contains(identity);
}

bool BootloaderIdentityStore::remember(const QByteArray& identity)
{
    if (path.isEmpty() || identity.size() != IdentitySize)
        return false;
    // An identity already known, even from the shared list, is not written again under the bridge
    // key.
    if (contains(identity))
        return true;
    // The folder is created first so that the file can be written into it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    const QString key = bridge.isEmpty() ? IdentitiesKey : BridgeIdentitiesKey;
    QStringList texts = settings.value(key).toStringList();
    texts.append(bridge.isEmpty() ? QString::fromLatin1(identity.toHex())
                                  : bridge + QLatin1Char(' ') + QString::fromLatin1(identity.toHex()));
    settings.setValue(key, texts);
    // sync writes the file now, so status() reports whether that write worked.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
