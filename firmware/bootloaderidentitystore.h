#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The bootloader identities that firmware updates have met, kept in the
// user's configuration folder beside conf.ini. A controller whose update was
// cut short (the cable pulled, a row that failed, the program closed) has no
// working program and answers every later identification with its
// bootloader's identity; remembering that identity lets the window, the
// command-line tool and a new update recognise it as a controller waiting in
// its bootloader, at any later time and from any of them.
//
// An identity is the four firmware information bytes: version major, minor,
// application identifier high, low. Qt Core only.
//
// With several kits on one desk each bridge has its own memory, named by its
// key (the bridge's serial number, or its path where it has none): an update
// cut short on one kit is never taken for a reason to send another kit
// bootloader commands. Identities remembered without a key (the serial link,
// which cannot tell kits apart, and every file written before bridges had
// their own memory) count for every bridge, as they always did.
class BootloaderIdentityStore
{
public:
    // The settings file the window and the command-line tool share: in the
    // user's configuration folder, in the program's folder there (the
    // command-line tool "padscope-cli" uses the folder of "padscope", and
    // "padscope-cli-demo" that of "padscope-demo").
    static QString defaultFilePath();

    explicit BootloaderIdentityStore(const QString& filePath = defaultFilePath(), const QString& bridgeKey = QString());

    QString filePath() const { return path; }
    // The bridge whose memory this store reads and writes; empty: the
    // memory shared by every link.
    void setBridgeKey(const QString& key) { bridge = key; }
    QString bridgeKey() const { return bridge; }
    QList<QByteArray> identities() const;
    bool contains(const QByteArray& identity) const;
    // Adds the identity (once); false when the file cannot be written.
    bool remember(const QByteArray& identity);

private:
    QString path;
    QString bridge;
};
