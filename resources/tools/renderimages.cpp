// Build-time tool: draws the program's pictures from their SVG sources and
// writes the resource collection that compiles them in under "/Images".
//
//   renderimages <images.txt> <svg dir> <output dir> <qrc file>
//   renderimages --icon-theme <svg file> <output dir> <name> <size>...
//
// Each line of images.txt names an output file, its SVG and one size (PNG)
// or several (ICO). A PNG is drawn at its size and at twice its size
// ("name@2x.png"), which Qt picks on high-density screens. An ICO holds one
// PNG-coded image per size, so the window icon stays sharp from 16 to 256.
//
// With --icon-theme it draws one SVG as the installed application icon, one
// PNG per size in the freedesktop layout "<size>x<size>/apps/<name>.png".

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSize>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

// One manifest line: the output file name, its SVG and the sizes to draw.
struct Picture
{
    QString output;
    QString source;
    QVector<QSize> sizes;
    // The manifest line number, used in error messages.
    int line = 0;
};

// Always returns false, so a caller can report and fail in one `return fail(...)`.
bool fail(const QString &message)
{
    std::fprintf(stderr, "renderimages: %s\n", qPrintable(message));
    return false;
}

// Accepts "W" as a square or "WxH". "32" gives 32x32, and "48x24" gives 48x24. "1x2x3",
// non-numbers, zero, negative sides and sides over 1024 are rejected. okH starts true, so a single
// number passes.
bool parseSize(const QString &text, QSize *size)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okW = false;
    bool okH = true;
    const int w = parts.value(0).toInt(&okW);
    const int h = parts.size() > 1 ? parts.value(1).toInt(&okH) : w;
    if (!okW || !okH || parts.size() > 2 || w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return false;
    *size = QSize(w, h);
    return true;
}

// Lines are trimmed, and blank lines and lines starting with '#' are skipped. Fields are split on
// runs of spaces. The first bad line ends the read with its line number.
bool readManifest(const QString &path, QVector<Picture> *pictures)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1").arg(path));
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Picture picture;
        picture.line = lineNumber;
        if (fields.size() < 3)
            return fail(QStringLiteral("%1:%2: expected <output> <svg> <size>...").arg(path).arg(lineNumber));
        picture.output = fields.at(0);
        picture.source = fields.at(1);
        for (int i = 2; i < fields.size(); ++i) {
            QSize size;
            if (!parseSize(fields.at(i), &size))
                return fail(QStringLiteral("%1:%2: bad size '%3'").arg(path).arg(lineNumber).arg(fields.at(i)));
            picture.sizes.append(size);
        }
        // The output name's ".ico" suffix alone decides between icon and PNG (case-sensitive).
        const bool isIcon = picture.output.endsWith(QLatin1String(".ico"));
        if (!isIcon && picture.sizes.size() != 1)
            return fail(QStringLiteral("%1:%2: a PNG has exactly one size").arg(path).arg(lineNumber));
        if (isIcon) {
            for (const QSize &size : picture.sizes) {
                // A side over 256 cannot be stored, since the ICO directory holds each side in one
                // byte.
                if (size.width() > 256 || size.height() > 256)
                    return fail(QStringLiteral("%1:%2: icon images are at most 256 pixels").arg(path).arg(lineNumber));
            }
        }
        pictures->append(picture);
    }
    return true;
}

QImage draw(QSvgRenderer &renderer, const QSize &size)
{
    // Drawn in the premultiplied format QPainter works in, then converted to straight ARGB32 for
    // saving. The SVG is rendered into the whole rectangle.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

QByteArray pngData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QByteArray icoData(const QVector<QImage> &images)
{
    QVector<QByteArray> entries;
    for (const QImage &image : images)
        entries.append(pngData(image));

    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The header is reserved 0, type 1 (icon) and the image count, 6 bytes in all.
    out << quint16(0) << quint16(1) << quint16(images.size());
    // The image data starts after the header and one 16-byte entry per image. For example, 3
    // images put the first image at 6 + 48 = 54.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        // The directory stores 256 as 0.
        out << quint8(images[i].width() & 0xFF) << quint8(images[i].height() & 0xFF)
            << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(entries[i].size()) << offset;
        // Each image follows the one before it, so the offsets add up the sizes in directory
        // order.
        offset += quint32(entries[i].size());
    }
    // The image data is written in the same order as the directory entries that point at it.
    for (const QByteArray &entry : entries)
        out.writeRawData(entry.constData(), entry.size());
    return data;
}

// An ICO yields one file holding every size. A PNG yields the file and its double-size "@2x" file.
// Every file written is added to files for the resource list.
bool render(const Picture &picture, const QDir &svgDir, const QDir &outDir, QStringList *files)
{
    const QString sourcePath = svgDir.filePath(picture.source);
    QSvgRenderer renderer(sourcePath);
    if (!renderer.isValid())
        return fail(QStringLiteral("line %1: %2 is not a readable SVG").arg(picture.line).arg(sourcePath));

    if (picture.output.endsWith(QLatin1String(".ico"))) {
        QVector<QImage> images;
        for (const QSize &size : picture.sizes)
            images.append(draw(renderer, size));
        if (!writeFile(outDir.filePath(picture.output), icoData(images)))
            return false;
        files->append(picture.output);
        return true;
    }

    const QSize size = picture.sizes.first();
    const QFileInfo info(picture.output);
    const QString doubled = info.completeBaseName() + QStringLiteral("@2x.") + info.suffix();
    if (!writeFile(outDir.filePath(picture.output), pngData(draw(renderer, size)))
        || !writeFile(outDir.filePath(doubled), pngData(draw(renderer, size * 2))))
        return false;
    files->append(picture.output);
    files->append(doubled);
    return true;
}

// Each file's alias is its bare name, so it loads as ":/Images/<name>". Its path is imagesFolder,
// relative to the .qrc file's folder.
QByteArray qrcData(const QString &imagesFolder, const QStringList &files)
{
    QByteArray data;
    QTextStream out(&data);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/Images\">\n";
    for (const QString &file : files)
        out << "  <file alias=\"" << file << "\">" << imagesFolder << '/' << file << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    return data;
}

// args holds the program, the flag, the SVG, the output folder, the name and then the sizes, so
// fewer than 6 means no size was given. The first bad size or failed write stops the run and
// returns 1; files written before it remain.
int renderIconTheme(const QStringList &args)
{
    if (args.size() < 6) {
        fail(QStringLiteral("usage: renderimages --icon-theme <svg file> <output dir> <name> <size>..."));
        return 2;
    }
    QSvgRenderer renderer(args.at(2));
    if (!renderer.isValid()) {
        fail(QStringLiteral("%1 is not a readable SVG").arg(args.at(2)));
        return 1;
    }
    const QDir outDir(args.at(3));
    const QString name = args.at(4);
    for (int i = 5; i < args.size(); ++i) {
        QSize size;
        if (!parseSize(args.at(i), &size) || size.width() != size.height()) {
            fail(QStringLiteral("bad icon size '%1' (square, 1 to 1024)").arg(args.at(i)));
            return 1;
        }
        // For example, size 48 goes to "48x48/apps/<name>.png" under the output folder.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size.width());
        if (!outDir.mkpath(folder)) {
            fail(QStringLiteral("cannot create %1").arg(outDir.filePath(folder)));
            return 1;
        }
        if (!writeFile(outDir.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png")),
                       pngData(draw(renderer, size))))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // No display is needed to draw into images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    // value returns an empty string when there is no argument, so a bare call falls through to the
    // usage check.
    if (args.value(1) == QLatin1String("--icon-theme"))
        return renderIconTheme(args);
    if (args.size() != 5) {
        fail(QStringLiteral("usage: renderimages <images.txt> <svg dir> <output dir> <qrc file>"));
        return 2;
    }
    QVector<Picture> pictures;
    if (!readManifest(args.at(1), &pictures))
        return 1;

    const QDir svgDir(args.at(2));
    QDir outDir(args.at(3));
    // mkpath(".") creates the output folder itself, along with any missing parents.
    if (!outDir.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("cannot create %1").arg(args.at(3)));
        return 1;
    }

    QStringList files;
    // The first picture that fails ends the run before the .qrc file is written.
    for (const Picture &picture : pictures) {
        if (!render(picture, svgDir, outDir, &files))
            return 1;
    }

    const QString qrcPath = args.at(4);
    // The path from the .qrc file's folder to the output folder. For example, with the .qrc in
    // build/ and the pictures in build/images, it is "images".
    const QString imagesFolder = QFileInfo(qrcPath).absoluteDir().relativeFilePath(outDir.absolutePath());
    return writeFile(qrcPath, qrcData(imagesFolder, files)) ? 0 : 1;
}
