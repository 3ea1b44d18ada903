// Every picture the program asks for by resource path is compiled in, loads,
// and shows something at the sizes the tool bar, title bars and buttons use.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QMap>
#include <QRegularExpression>
#include <QImage>
#include <QPixmap>
#include <QtTest>

class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void pictureLoads_data();
    void pictureLoads();
    void windowIconHoldsEverySize();
};

// Every resource path written in the system's sources and forms, exactly as
// written: some are ":Images/..." without the slash and must resolve as well.
// A misspelt or new reference is picked up here by itself.
void TestImages::pictureLoads_data()
{
    QTest::addColumn<QString>("path");

    static const QRegularExpression reference(QStringLiteral(":/?Images/[A-Za-z0-9_.-]+\\.(?:png|ico|svg)"));
    QMap<QString, QString> paths;  // path -> where first seen
    const QDir top(QStringLiteral(PADSCOPE_SOURCE_DIR));
    for (const char* folder : {"app", "link", "protocol", "config", "visual", "firmware", "forms"}) {
        QDirIterator files(top.filePath(QString::fromLatin1(folder)), {"*.cpp", "*.h", "*.ui"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = reference.globalMatch(text);
            while (matches.hasNext()) {
                const QString path = matches.next().captured(0);
                if (!paths.contains(path))
                    paths.insert(path, top.relativeFilePath(file.fileName()));
            }
        }
    }
    // The scan itself must have found the window's own icons.
    QVERIFY2(paths.contains(QStringLiteral(":/Images/VuviveZura.ico")), "no references found in the sources");
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        QTest::newRow(qPrintable(it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')'))) << it.key();
}

void TestImages::pictureLoads()
{
    QFETCH(QString, path);

    QVERIFY2(QFile::exists(path), "present in the resource tree");
    const QPixmap pixmap(path);
    QVERIFY(!pixmap.isNull());

    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    for (int size : {16, 32}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.width() <= size && image.height() <= size);
        // Something is drawn: a picture whose SVG failed to render would be
        // fully transparent.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        QVERIFY2(opaque * 10 > image.width() * image.height(),
                 qPrintable(QStringLiteral("%1 of %2 pixels drawn at %3 px")
                                .arg(opaque).arg(image.width() * image.height()).arg(size)));
    }
}

void TestImages::windowIconHoldsEverySize()
{
    // The window icon carries its own small sizes instead of a scaled-down
    // large one, so the title bar and task bar get a sharp picture.
    const QList<QSize> sizes = QIcon(QStringLiteral(":/Images/VuviveZura.ico")).availableSizes();
    for (int size : {16, 24, 32, 48, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
