/*
 * Checks the about dialog's firmware read-out and its two link labels, reaching the dialog only
 * through its public slot, its static address getters and its named child labels. The firmware
 * tests feed raw answer bytes to firmwareInformationDataSlot and compare the whole text of
 * controllerInformationLabel, starting from its initial all-zero text. The link tests route the
 * process-wide desktop URL handlers for http, https and file to a recorder, emit linkActivated on
 * a label by hand and check which address, if any, reached the recorder. A last test checks the Qt
 * version line, the licence link, the utility version and the window flags.
 */
#include "app/firmwareinformationdialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

namespace {

// Searches all descendants by object name; a missing name aborts the whole run through qFatal
// rather than failing one test, since every caller dereferences the result straight away.
QLabel *label(QWidget *parent, const QString &name)
{
    QLabel *widget = parent->findChild<QLabel *>(name);
    if (!widget)
        qFatal("no label %s", qPrintable(name));
    return widget;
}

} // namespace

// Stands in for the desktop browser: records what the dialog asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in call order; staying empty after a foreign link shows the dialog
    // passed nothing on.
    QList<QUrl> opened;
public slots:
    // Must stay a slot taking one QUrl, because setUrlHandler invokes it by the name "open".
    void open(const QUrl &url) { opened.append(url); }
};

class TestFirmwareInformationDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsFirmwareInformation_data();
    void showsFirmwareInformation();
    void shortAnswerReplacesEarlierInformation();
    void opensOnlyTheAddressWrittenInTheLabel_data();
    void opensOnlyTheAddressWrittenInTheLabel();
    void namesTheQtInUse();
};

// Each row gives the answer bytes and the version and application ID the label must then show.
// Bytes 0 and 1 are major and minor, read unsigned (ff gives 255), and bytes 2 and 3 form the ID
// high byte first, written as lower-case hex without leading zeros: 00 20 gives 0x20, ff fe gives
// 0xfffe. Bytes past the fourth are ignored; fewer than four give N/A for both.
void TestFirmwareInformationDialog::showsFirmwareInformation_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("applicationId");

    QTest::newRow("1.2, 0x20") << QByteArray::fromHex("01020020") << "1.2" << "0x20";
    QTest::newRow("10.0, 0x1234") << QByteArray::fromHex("0a001234") << "10.0" << "0x1234";
    QTest::newRow("bytes above 0x7f") << QByteArray::fromHex("ff80fffe") << "255.128" << "0xfffe";
    QTest::newRow("zero ID") << QByteArray::fromHex("00000000") << "0.0" << "0x0";
    QTest::newRow("extra bytes ignored") << QByteArray::fromHex("030400a5ee") << "3.4" << "0xa5";
    QTest::newRow("three bytes") << QByteArray::fromHex("010200") << "N/A" << "N/A";
    QTest::newRow("one byte") << QByteArray::fromHex("01") << "N/A" << "N/A";
    QTest::newRow("empty") << QByteArray() << "N/A" << "N/A";
}

void TestFirmwareInformationDialog::showsFirmwareInformation()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, version);
    QFETCH(QString, applicationId);

    FirmwareInformationDialog dialog;
    QLabel *information = label(&dialog, "controllerInformationLabel");
    QCOMPARE(information->text(), QStringLiteral("Controller Information:\nFirmware Version: 0\n"
                                                 "Firmware Application ID: 0\nFirmware Revision: 0"));

    dialog.firmwareInformationDataSlot(data);
    // After any answer, short or not, the revision line is gone and the text ends in a blank line,
    // so the whole string is compared rather than a fragment.
    QCOMPARE(information->text(), QStringLiteral("Controller Information:\nFirmware Version: %1\n"
                                                 "Firmware Application ID: %2\n\n")
                                      .arg(version, applicationId));
}

void TestFirmwareInformationDialog::shortAnswerReplacesEarlierInformation()
{
    FirmwareInformationDialog dialog;
    QLabel *information = label(&dialog, "controllerInformationLabel");
    dialog.firmwareInformationDataSlot(QByteArray::fromHex("01020020"));
    QVERIFY(information->text().contains("Firmware Version: 1.2\n"));

    // An answer from another controller that carries no identity must not
    // leave the previous controller's version on show.
    dialog.firmwareInformationDataSlot(QByteArray::fromHex("05"));
    // The whole text is compared, so the earlier application ID must be cleared as well, not only
    // the version.
    QCOMPARE(information->text(),
             QStringLiteral("Controller Information:\nFirmware Version: N/A\nFirmware Application ID: N/A\n\n"));
}

// Rows either activate the exact href written in the label or some other string, and only the
// former may reach the recorder. The near miss appends a query to the licence address, so a prefix
// or contains check would fail it; the swapped row gives the licence label the utility page
// address, so each label accepts only its own.
void TestFirmwareInformationDialog::opensOnlyTheAddressWrittenInTheLabel_data()
{
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<bool>("useWrittenAddress");
    QTest::addColumn<QString>("otherLink");

    QTest::newRow("utility page") << "utilityNameLabel" << true << QString();
    QTest::newRow("Qt licence") << "qtInformationLabel" << true << QString();
    QTest::newRow("utility label, foreign link") << "utilityNameLabel" << false << "https://elsewhere.invalid/";
    QTest::newRow("licence label, other label's link")
        << "qtInformationLabel" << false << FirmwareInformationDialog::utilityPageAddress();
    QTest::newRow("licence label, near miss")
        << "qtInformationLabel" << false << FirmwareInformationDialog::qtLicenceAddress() + "?x";
}

void TestFirmwareInformationDialog::opensOnlyTheAddressWrittenInTheLabel()
{
    QFETCH(QString, labelName);
    QFETCH(bool, useWrittenAddress);
    QFETCH(QString, otherLink);

    // Installed before the dialog exists and removed before any comparison, since a failing
    // QCOMPARE returns early and would leave the handlers set to this recorder for later tests.
    UrlRecorder recorder;
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    FirmwareInformationDialog dialog;
    QLabel *linkLabel = label(&dialog, labelName);
    // Rich text with openExternalLinks off and only link interaction flags means activating a link
    // just emits linkActivated, leaving the opening to the dialog's own handler.
    QCOMPARE(linkLabel->textFormat(), Qt::RichText);
    QVERIFY(!linkLabel->openExternalLinks());
    QCOMPARE(linkLabel->textInteractionFlags(), Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    // Takes the first double-quoted href in the text; each label is expected to carry one link.
    const QRegularExpressionMatch href = QRegularExpression("href=\"([^\"]*)\"").match(linkLabel->text());
    QVERIFY(href.hasMatch());
    const QString written = href.captured(1);

    // Emitting the signal directly stands in for a click and lets the row pick any string as the
    // link.
    emit linkLabel->linkActivated(useWrittenAddress ? written : otherLink);

    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
    if (useWrittenAddress)
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(written)});
    else
        QCOMPARE(recorder.opened, QList<QUrl>());
}

void TestFirmwareInformationDialog::namesTheQtInUse()
{
    FirmwareInformationDialog dialog;
    const QString text = label(&dialog, "qtInformationLabel")->text();
    // qVersion() is the runtime Qt version, so the label must name the library actually loaded;
    // the text goes into the failure message.
    QVERIFY2(text.contains(QStringLiteral("This program uses QT %1").arg(qVersion())), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(">LGPL</a>")));
    QVERIFY(label(&dialog, "utilityNameLabel")->text().contains(QStringLiteral("Version 1.2")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    // The title bar must drop the context help button yet keep the close button.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

QTEST_MAIN(TestFirmwareInformationDialog)
#include "tst_firmwareinformationdialog.moc"
