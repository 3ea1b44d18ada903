#include "firmware/bootloaderidentitystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString IdentitiesKey = QStringLiteral("bootloader/identities");
constexpr int IdentitySize = 4;

}

QString BootloaderIdentityStore::defaultFilePath()
{
    QString program = QCoreApplication::applicationName();
    program.remove(QStringLiteral("-cli"));
    if (program.isEmpty())
        program = QStringLiteral("padscope");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir(folder).filePath(program + QStringLiteral("/firmware-update.ini"));
}

BootloaderIdentityStore::BootloaderIdentityStore(const QString& filePath)
    : path(filePath)
{
}

QList<QByteArray> BootloaderIdentityStore::identities() const
{
    QList<QByteArray> found;
    if (path.isEmpty())
        return found;
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& text : settings.value(IdentitiesKey).toStringList()) {
        const QByteArray identity = QByteArray::fromHex(text.toLatin1());
        // A hand-edited entry that is not four bytes names no identity.
        if (identity.size() == IdentitySize && !found.contains(identity))
            found.append(identity);
    }
    return found;
}

bool BootloaderIdentityStore::contains(const QByteArray& identity) const
{
    return identity.size() == IdentitySize && identities().contains(identity);
}

bool BootloaderIdentityStore::remember(const QByteArray& identity)
{
    if (path.isEmpty() || identity.size() != IdentitySize)
        return false;
    if (contains(identity))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    QStringList texts;
    for (const QByteArray& known : identities())
        texts.append(QString::fromLatin1(known.toHex()));
    texts.append(QString::fromLatin1(identity.toHex()));
    settings.setValue(IdentitiesKey, texts);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
