/*
 * Declares the panel that wraps a GestureReplayView on a Designer form and passes each setter and
 * slot straight to it. Forward declarations keep the generated form header and the view's header
 * out of this one.
 */
#pragma once

#include <QByteArray>
#include <QVector>
#include <QWidget>

class ApplicationInterface;
class GestureReplayView;

namespace Ui {
class ConfigureGesturesTabMainVisualization;
}

// The Gestures tab's "Main Visualization" panel: title bar over a white body
// holding the painter, to which every call is handed on.
class GestureReplayViewPanel : public QWidget
{
    Q_OBJECT

public:
    explicit GestureReplayViewPanel(QWidget *parent = nullptr);
    // Defined in the .cpp, where the form type is complete, so that deleting ui there deletes a
    // full type.
    ~GestureReplayViewPanel() override;

    void setApplicationInterface(ApplicationInterface *applicationInterface);
    void setNumberOfXChannels(quint32 count);
    void setNumberOfYChannels(quint32 count);
    void setTouchThresholdX(quint32 threshold);
    void setTouchThresholdY(quint32 threshold);
    void setActivePeriod(quint32 address, quint32 value);
    void setIdlePeriod(quint32 address, quint32 value);
    void setXSwipeDistanceThreshold(quint32 value);
    void setYSwipeDistanceThreshold(quint32 value);
    void setSwipeTimeout(quint32 value);
    void setTapDistanceThreshold(quint32 value);
    void setMultiTapDistanceThreshold(quint32 value);
    void setTapTimeout(quint32 value);
    void setTapHoldTimeout(quint32 value);
    void setEdgeAreaBoundary(quint32 value);
    void setWheelPostscaler(quint32 value);

    // The view itself, for callers that need members this panel does not forward, such as
    // setResolution or the replay state.
    GestureReplayView *graphWidget() const;

public slots:
    void applyPinConfigurationSlot();
    void gestureDataSlot(QByteArray gestureData);
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);

private:
    // Owned and deleted by the panel; the widgets it creates are the panel's children.
    Ui::ConfigureGesturesTabMainVisualization *ui;
};
