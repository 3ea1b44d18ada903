/*
 * Shows the last gesture packet as pictures. setGestureData stores the packet, sends the log line
 * through transactionMessageSignal, arms a one-second timer and asks for a paint; paintEvent looks
 * the packet up in GestureTable for the device mode and stacks its pictures over the widget. When
 * the timer fires, gestureTimeoutSlot drops the packet and asks for the progress bar to be
 * cleared.
 */
#include "visual/gesturewindowwidget.h"

#include "viewmodels/gesturetable.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(visualLog, "padscope.visual")
}

namespace {

const int GestureShownMs = 1000;

// The mask clears bits 0 and 2: 0xF5 & 0xFA gives 0xF0 and matches, while 0xF2 stays 0xF2 and does
// not.
bool isWheel(quint8 id)
{
    // 0xF0, 0xF1, 0xF4 and 0xF5
    return (id & 0xFA) == 0xF0;
}

} // namespace

GestureWindowWidget::GestureWindowWidget(QWidget *parent)
    : GestureWindowWidget(CustomGestureFile::defaultFolder(), parent)
{
}

GestureWindowWidget::GestureWindowWidget(const QString &customGestureFolder, QWidget *parent)
    : QWidget(parent)
    , m_gestureTimer(new QTimer(this))
    , m_customGestures(CustomGestureFile::load(customGestureFolder))
{
    m_gestureTimer->setInterval(GestureShownMs);
    connect(m_gestureTimer, &QTimer::timeout, this, &GestureWindowWidget::gestureTimeoutSlot);
}

void GestureWindowWidget::setDeviceMode(int deviceMode)
{
    m_deviceMode = deviceMode;
    update();
}

void GestureWindowWidget::setGestureData(QByteArray gestureData)
{
    m_gestureData = gestureData;
    // An empty packet blanks the picture at once; a timer already running still fires later and
    // clears the progress bar.
    if (m_gestureData.isEmpty()) {
        update();
        return;
    }
    // Every packet restarts the countdown, so the picture stays until one second after the last
    // packet.
    m_gestureTimer->start(GestureShownMs);

    const quint8 id = quint8(m_gestureData.at(0));
    const quint8 value = m_gestureData.size() > 1 ? quint8(m_gestureData.at(1)) : 0;
    QString message;
    if (isWheel(id)) {
        message = QStringLiteral("Found wheel: 0x%1").arg(value, 0, 16);
    } else if ((id & 0xF0) == 0xC0) {
        message = QStringLiteral("Found pinch-zoom: 0x%1").arg(value, 0, 16);
    } else if (const CustomGestureFile::Entry *custom = m_customGestures.find(id)) {
        message = QStringLiteral("Found %2: 0x%1").arg(id, 0, 16).arg(custom->name);
    } else {
        message = QStringLiteral("Found gesture: 0x%1").arg(id, 0, 16);
    }
    // The debug description waits for the next paint, which clears this flag.
    m_describePending = true;
    emit transactionMessageSignal(message, GestureTable::lookup(deviceMode(), id, value, &m_customGestures).name);
    update();
}

void GestureWindowWidget::gestureTimeoutSlot()
{
    // The timer repeats, so without this stop it would clear again every second.
    m_gestureData.clear();
    m_gestureTimer->stop();
    emit clearProgressBar();
    update();
}

QPixmap GestureWindowWidget::loadPicture(const QString &path)
{
    // Kept by the file's time and size, so that a custom picture replaced on
    // disk shows at the next paint without every paint decoding it again.
    // The compiled-in pictures never change: no file to look at.
    QString key = path;
    // Paths starting with a colon are compiled-in resources and are keyed by path alone.
    if (!path.startsWith(QLatin1Char(':'))) {
        const QFileInfo file(path);
        // A changed file gets a new key; the entry under the old key stays until the cache evicts
        // it.
        key = QStringLiteral("%1|%2|%3").arg(path).arg(file.lastModified().toMSecsSinceEpoch()).arg(file.size());
    }
    if (const QPixmap *kept = m_pictures.object(key))
        return *kept;
    // Read as an image, so that the shared pixmap cache is not filled too.
    const QImage image(path);
    if (image.isNull())
        return QPixmap();
    auto *picture = new QPixmap(QPixmap::fromImage(image));
    // Copied before the insert because QCache takes ownership and may delete the pixmap at once if
    // its cost exceeds the limit.
    const QPixmap shown = *picture;
    m_pictures.insert(key, picture, int(qMax<qint64>(1, image.sizeInBytes() / 1024)));
    return shown;
}

void GestureWindowWidget::paintEvent(QPaintEvent *)
{
    if (m_gestureData.isEmpty())
        return;
    const int mode = deviceMode();
    // A device mode with no table draws nothing, even while a packet is held.
    if (GestureTable::tableForDeviceMode(mode) == GestureTable::Table::None)
        return;

    const quint8 id = quint8(m_gestureData.at(0));
    const quint8 value = m_gestureData.size() > 1 ? quint8(m_gestureData.at(1)) : 0;
    const GestureTable::Result shown = GestureTable::lookup(mode, id, value, &m_customGestures);

    if (m_describePending) {
        m_describePending = false;
        if (GestureTable::tableForDeviceMode(mode) == GestureTable::Table::B)
            qCDebug(visualLog) << "Gesture ID" << id;
        if (!shown.name.isEmpty())
            qCDebug(visualLog).noquote() << shown.name;
        if (shown.unique)
            qCDebug(visualLog) << "Unique gesture detected" << id;
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Each picture is scaled to the whole widget and drawn in order, so later ones layer over
    // earlier ones.
    for (const QString &path : shown.pictures) {
        const QPixmap picture = loadPicture(path);
        if (picture.isNull()) {
            if (!m_missingPictures.contains(path)) {
                m_missingPictures.insert(path);
                qCDebug(visualLog).noquote() << "Gesture picture cannot be loaded:" << path;
            }
            continue;
        }
        painter.drawPixmap(rect(), picture);
    }
    // The number sits in a 30 by 15 box at the bottom-left corner.
    if (shown.hasNumber) {
        painter.drawText(QRect(0, height() - 15, 30, 15), Qt::AlignLeft | Qt::AlignBottom,
                         QString::number(shown.number));
    }
}
