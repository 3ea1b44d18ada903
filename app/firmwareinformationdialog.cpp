#include "app/firmwareinformationdialog.h"

#include "ui_firmwareinformationdialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPixmap>
#include <QUrl>

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(appLog, "padscope.app")
}

namespace {

void openPage(const QString &address)
{
    if (!QDesktopServices::openUrl(QUrl(address)))
        qCDebug(appLog) << "Could not open" << address;
}

} // namespace

FirmwareInformationDialog::FirmwareInformationDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FirmwareInformationDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // A logo drawn larger than its cell would be cut off; shrink it to fit.
    const QSize logoCell = ui->tarvexIconLabel->maximumSize();
    const QPixmap logo(QStringLiteral(":/Images/logo.png"));
    if (!logo.isNull() && (logo.width() > logoCell.width() || logo.height() > logoCell.height()))
        ui->tarvexIconLabel->setPixmap(logo.scaled(logoCell, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    ui->utilityNameLabel->setText(
        QStringLiteral("<html><head/><body>"
                       "<p style=\"margin:0\"><span style=\"font-size:14pt; font-weight:600;\">%1</span></p>"
                       "<p style=\"margin:0\">Version 1.2</p>"
                       "<p style=\"margin:0\"><a href=\"%2\">%3</a></p>"
                       "</body></html>")
            .arg(tr("Tarvex Padscope Utility"), utilityPageAddress().toHtmlEscaped(),
                 tr("Read me")));

    // The Qt actually loaded, not the one the program was first written for.
    ui->qtInformationLabel->setText(
        QStringLiteral("<html><head/><body>"
                       "<p style=\"margin:0\"><span style=\"font-size:12pt;\">%1</span></p>"
                       "<p style=\"margin:0\">%2</p>"
                       "</body></html>")
            .arg(tr("This program uses QT %1").arg(QString::fromLatin1(qVersion())),
                 tr("QT is licensed under the %1.")
                     .arg(QStringLiteral("<a href=\"%1\">LGPL</a>").arg(qtLicenceAddress()))));
}

FirmwareInformationDialog::~FirmwareInformationDialog()
{
    delete ui;
}

QString FirmwareInformationDialog::utilityPageAddress()
{
    // The utility has no web site of its own: its documentation travels with
    // the program as README.md, beside the executable in a build tree and in
    // the shared documentation folder once installed.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QString readMe = programFolder.filePath(QStringLiteral("README.md"));
    const QString installed = programFolder.filePath(QStringLiteral("../share/doc/padscope/README.md"));
    if (!QFileInfo::exists(readMe) && QFileInfo::exists(installed))
        readMe = QDir::cleanPath(installed);
    return QUrl::fromLocalFile(readMe).toString();
}

QString FirmwareInformationDialog::qtLicenceAddress()
{
    return QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html");
}

void FirmwareInformationDialog::firmwareInformationDataSlot(QByteArray firmwareInformationData)
{
    // Major, minor, then the application ID most significant byte first. A
    // shorter answer carries no usable identity; nothing is read past its end.
    QString version = tr("N/A");
    QString applicationId = tr("N/A");
    if (firmwareInformationData.size() >= 4) {
        const auto byte = [&](int i) { return static_cast<quint8>(firmwareInformationData.at(i)); };
        version = QStringLiteral("%1.%2").arg(byte(0)).arg(byte(1));
        applicationId = QStringLiteral("0x%1").arg((byte(2) << 8) | byte(3), 0, 16);
    }
    ui->controllerInformationLabel->setText(QStringLiteral("Controller Information:\n")
                                            + QStringLiteral("Firmware Version: %1\n").arg(version)
                                            + QStringLiteral("Firmware Application ID: %1\n\n").arg(applicationId));
}

void FirmwareInformationDialog::on_utilityNameLabel_linkActivated(QString link)
{
    if (link == utilityPageAddress())
        openPage(link);
}

void FirmwareInformationDialog::on_qtInformationLabel_linkActivated(QString link)
{
    if (link == qtLicenceAddress())
        openPage(link);
}
