#pragma once

#include <QByteArray>
#include <QCache>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "viewmodels/customgesturefile.h"

// Painter of the "Current Gesture" panel: the picture of the gesture that
// the controller reported last, scaled to the whole widget, with the tap
// count or pinch/zoom amount in the lower left corner. The picture goes one
// second after the last gesture packet.
class GestureWindowWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GestureWindowWidget(QWidget *parent = nullptr);
    // The custom gestures from a given folder instead of the default one.
    GestureWindowWidget(const QString &customGestureFolder, QWidget *parent);

    void setGestureData(QByteArray gestureData);

    // The device mode says what a gesture ID means; the link controller
    // hands it over.
    void setDeviceMode(int deviceMode);
    int deviceMode() const { return m_deviceMode; }

    const QByteArray &gestureData() const { return m_gestureData; }
    const CustomGestureFile &customGestures() const { return m_customGestures; }
    const QTimer *gestureTimer() const { return m_gestureTimer; }

signals:
    void clearProgressBar();
    // The log's line for a reported gesture, and what the gesture is called
    // (empty where the device mode's table has no name for it).
    void transactionMessageSignal(QString message, QString gestureName);

public slots:
    void gestureTimeoutSlot();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap loadPicture(const QString &path);
    QByteArray m_gestureData;
    QTimer *m_gestureTimer = nullptr;
    CustomGestureFile m_customGestures;
    int m_deviceMode = 8;
    // The ID and name go to the debug output once per packet, not per paint.
    bool m_describePending = false;
    // The pictures shown so far, decoded once each: the application's pixmap
    // cache is too small to keep a gesture set cycled through (the style and
    // every other picture share it), and decoding costs a few milliseconds.
    // Cost in KiB; far more than the compiled-in set at double density.
    QCache<QString, QPixmap> m_pictures{64 * 1024};
    // Pictures that failed to load, reported once each.
    QSet<QString> m_missingPictures;
};
