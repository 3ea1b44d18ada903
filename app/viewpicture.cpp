/*
 * Puts a Save Picture action on the tool bar and turns it into a PNG of the current view, with the
 * gesture window beside it when there is one. saveAs asks for a file name, save encodes picture()
 * in memory and writes it whole, picture() takes the inner view out of a ViewPanel, and compose()
 * draws both grabs side by side; the outcome goes out as a log message.
 */
#include "app/viewpicture.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QWidget>

#include "app/maintoolbar.h"
#include "app/panellayout.h"
#include "protocol/wholefilewriter.h"
#include "visual/viewpanel.h"

ViewPicture::ViewPicture(PanelLayout& layout, MainToolBar& toolBar, QWidget* window)
    : QObject(window)
    , layout(layout)
    , window(window)
    , savePictureAction(new QAction(QStringLiteral("Save Picture…"), window))
{
    savePictureAction->setObjectName(QStringLiteral("actionSavePicture"));
    connect(savePictureAction, &QAction::triggered, this, &ViewPicture::saveAs);
    // Where the platform has no standard Save As key, Ctrl+Shift+S takes its place.
    QKeySequence key(QKeySequence::SaveAs);
    if (key.isEmpty())
        key = QKeySequence(QStringLiteral("Ctrl+Shift+S"));
    toolBar.addTextAction(savePictureAction, QStringLiteral("Save a picture of the view as PNG"), key,
                          QStyle::SP_DialogSaveButton);
}

QImage ViewPicture::compose(QWidget* view, QWidget* gestureWindow)
{
    if (!view)
        return QImage();
    // grab() renders at the widget's own device pixel ratio, so a picture
    // taken on a high-density screen keeps every pixel the screen shows.
    const QPixmap viewPixels = view->grab();
    const QPixmap gesturePixels = gestureWindow ? gestureWindow->grab() : QPixmap();
    const qreal ratio = viewPixels.devicePixelRatio();
    const QSize viewSize = view->size();
    const QSize gestureSize = gestureWindow ? gestureWindow->size() : QSize(0, 0);
    // The widths add and the taller height wins: a view of 800x600 and a gesture window of 300x400
    // give 1100x600, which at ratio 2 is an image of 2200x1200 pixels.
    const QSize size(viewSize.width() + gestureSize.width(), qMax(viewSize.height(), gestureSize.height()));

    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // The strip below the shorter of the two widgets stays white.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(QPoint(0, 0), viewPixels);
    // The gesture window starts at the view's logical width, top-aligned with it.
    if (gestureWindow)
        painter.drawPixmap(QPoint(viewSize.width(), 0), gesturePixels);
    painter.end();
    return image;
}

QImage ViewPicture::picture() const
{
    // The current view may be a ViewPanel around the real view; only its inner widget is pictured,
    // otherwise the current view as it is.
    auto* panel = qobject_cast<ViewPanel*>(layout.currentView());
    QWidget* view = panel ? panel->view<QWidget>() : layout.currentView();
    return compose(view, layout.currentGesture());
}

bool ViewPicture::save(const QString& filePath, QString* reason) const
{
    // When there is no picture, the chain below stops at once and this reason is the one given.
    QString why = QStringLiteral("there is no view to take a picture of");
    const QImage image = picture();
    // Encoded first and saved whole, so that a failed save leaves an older
    // picture of that name as it was.
    QByteArray png;
    QBuffer buffer(&png);
    const bool saved = !image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")
        && WholeFileWriter::write(filePath, png, why);
    // On success the caller's reason is left untouched.
    if (!saved && reason)
        *reason = why;
    return saved;
}

void ViewPicture::saveAs()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A fresh account may not have that folder yet.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(
        QStringLiteral("padscope-%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    QString path = QFileDialog::getSaveFileName(window, QStringLiteral("Save Picture…"), suggested,
                                                QStringLiteral("PNG pictures (*.png)"));
    if (path.isEmpty())
        return;
    // The dialog can return a name without the extension; the check ignores case, so "shot.PNG" is
    // kept as it is.
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QLatin1String(".png");
    QString reason;
    // Success and failure both go to the log only; no message box is shown.
    if (save(path, &reason))
        emit logMessageSignal(QStringLiteral("Picture saved to %1").arg(QDir::toNativeSeparators(path)));
    else
        emit logMessageSignal(QStringLiteral("Picture not saved: %1 cannot be written: %2")
                                  .arg(QDir::toNativeSeparators(path), reason));
}
