#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class GestureWindowWidget;
class QProgressBar;

namespace Ui {
class GestureWindow;
}

// The "Current Gesture" panel: title bar over the gesture picture and a
// progress bar that follows the wheel position. Announces every gesture on
// the transaction log.
class GestureWindow : public QWidget
{
    Q_OBJECT

public:
    explicit GestureWindow(QWidget *parent = nullptr);
    ~GestureWindow() override;

    // The device mode of the controller on the link, for the picture.
    void setDeviceMode(int deviceMode);

    GestureWindowWidget *gestureWidget() const;
    QProgressBar *progressBar() const;

signals:
    void transactionMessageSignal(QString message, QString gestureName);

public slots:
    void clearProgressBar();
    void gestureDataSlot(QByteArray gestureData);

private:
    Ui::GestureWindow *ui;
};
