// The interface dialog reading conf.ini: any file content, with a few ports
// present, must give a dialog in a consistent state.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "app/interfaceselection.h"

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("conf.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QList<QStringList> ports = {
        {"ttyS0", "", "", "", "/dev/ttyS0", "", ""},
        {"ttyUSB0", "USB serial", "Maker", "A1", "/dev/ttyUSB0", "403", "6001"},
    };
    InterfaceSelection dialog(path, ports);
    if (dialog.linkKind() != 2)
        std::abort();  // nothing is applied by reading the file
    return 0;
}
