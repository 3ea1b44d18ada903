// Every picture the program asks for by resource path is compiled in, loads,
// and shows something at the sizes the tool bar, title bars and buttons use.

#include <QFile>
#include <QIcon>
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

void TestImages::pictureLoads_data()
{
    QTest::addColumn<QString>("path");

    // The paths exactly as the windows and panels name them; some are
    // written ":Images/..." without the slash and must resolve as well.
    const char *const paths[] = {
        ":/Images/VuviveZura.ico",
        ":/Images/ThawedIcon.png",
        ":/Images/RecordingStopped.png",
        ":Images/RecordingStopped.png",
        ":Images/RecordingStarted.png",
        ":/Images/DisconnectedIcon.png",
        ":Images/DisconnectedIcon.png",
        ":Images/ConnectedIcon.png",
        ":/Images/InformationWindowIcon.png",
        ":/Images/ZIV7300ArododizAdud.png",
        ":Images/ZIV7300ArododizAdud.png",
        ":/Images/led-red-on.png",
        ":Images/led-red-on.png",
        ":Images/led-green-on.png",
        ":/Images/MainVisualizationGraphIcon.png",
        ":/Images/ConfigurationElementsIcon.png",
        ":/Images/CurrentGestureIcon.png",
        ":/Images/RegisterElementsIcon.png",
        ":/Images/AdditionalSettingsIcon.png",
        ":/Images/OutputElementsLogo.png",
        ":/Images/ReadRegisterRAM.png",
        ":/Images/WriteRegisterRAM.png",
        ":/Images/CopyListTextIcon.png",
        ":/Images/ClearListTextIcon.png",
        ":/Images/logo.png",
    };
    for (const char *path : paths)
        QTest::newRow(path) << QString::fromLatin1(path);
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
