// The custom gesture file: any text gives at most 16 entries, each with a
// plain picture name whose picture path stays inside the customGesture folder.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <cstdint>
#include <cstdlib>

#include "viewmodels/customgesturefile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // The parser's debug lines would drown the fuzzer's own output.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray text(reinterpret_cast<const char*>(data), int(size));
    QTextStream in(&text);
    const QString folder = QStringLiteral("/nonexistent/customGesture");
    const CustomGestureFile file(folder, in);
    if (file.entries().size() > CustomGestureFile::Capacity)
        std::abort();
    for (const CustomGestureFile::Entry& entry : file.entries()) {
        if (!CustomGestureFile::isPlainPictureName(entry.pictureName))
            std::abort();
        const QString path = QDir::cleanPath(file.picturePath(entry));
        if (!path.startsWith(folder + QLatin1Char('/')) || path.mid(folder.size() + 1).contains(QLatin1Char('/')))
            std::abort();
    }
    return 0;
}
