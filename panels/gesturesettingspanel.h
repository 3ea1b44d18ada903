#pragma once

#include <QStringList>
#include <QWidget>

class ApplicationInterface;

namespace Ui {
class ConfigureGesturesTabPrimarySettings;
}

// "Primary Settings" of the gestures tab: one spin box for every gesture
// parameter of every register layout, showing the rows of the attached
// controller's layout and writing them on "Write To Controller".
class GestureSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit GestureSettingsPanel(QWidget* parent = nullptr);
    ~GestureSettingsPanel() override;

    void setApplicationInterface(ApplicationInterface* applicationInterface);

    // A reported register by the name the register map gives its control
    // (RegisterMap::Register::control); part is the register's place in its
    // entry: the byte of a 16-bit parameter (0 low, 1 high) or the row of a
    // table. Names the panel does not have are ignored. Like the setters
    // below, it triggers no write.
    void setRegisterValue(const char* control, int part, quint32 value);

    // Register values as reported; they do not trigger writes.
    void setXSwipeDistanceThreshold(int value);
    void setYSwipeDistanceThreshold(int value);
    void setSwipeTimeout(int value);
    void setTapDistanceThreshold(int value);
    void setMultiTapDistanceThreshold(int value);
    void setTapTimeout(int value);
    void setTapHoldTimeout(int value);
    void setEdgeAreaBoundary(int value);
    void setWheelPostscaler(int value);
    void setWheelStartQuadrantCount(int value);
    void setWheelReverseQuadrantCount(int value);
    void setPinchZoomThreshold(int value);
    void setPalmDetectionThreshold(int value);
    void setHorizontalSwipeDistance(int value);
    void setVerticalSwipeDistance(int value);
    void setSwipeHoldBoundary(int value);
    void setTapDistance(int value);
    void setDistanceBetweenTaps(int value);
    void setGestureClickTime(int value);
    void setGestureCoverTime(int value);
    void setSwipeHoldThreshold(int value);
    void setMinimumSwipeVelocity(int value);
    void setHorizontalGestureAngle(int value);
    void setVerticalGestureAngle(int value);

    // The two 16-bit parameters take one register at a time, in either
    // order: the byte the address names is replaced, the other kept.
    void setTapHoldTimeByte(quint32 address, quint32 value);
    void setGestureMaskByte(quint32 address, quint32 value);

    void configureForDeviceMode();

signals:
    void transactionMessageSignal(QString str);

private slots:
    void on_writeToControllerPushButton_clicked();
    void timeoutSlot();

private:
    // Rows by the stem of their object names (label stem + "Label", spin box
    // stem + "SpinBox").
    void setRowsVisible(const QStringList& stems, bool visible);

    ApplicationInterface* applicationInterface = nullptr;
    int statusResetDelay;
    Ui::ConfigureGesturesTabPrimarySettings* ui;
};
