#pragma once

#include <QWidget>

class GestureReplayView;
class SensorView;
class TouchView;

// A tab's "Main Visualization" panel: its form's title bar over a white body
// that holds the view. The panel only holds; everything that feeds a view
// talks to the view itself.
class ViewPanel : public QWidget
{
    Q_OBJECT

public:
    static ViewPanel *touch(QWidget *parent = nullptr);
    static ViewPanel *gestures(QWidget *parent = nullptr);
    static ViewPanel *sensor(QWidget *parent = nullptr);

    // The view in the panel's body, or null when it is of another kind.
    template <class View>
    View *view() const
    {
        return qobject_cast<View *>(m_view);
    }

private:
    explicit ViewPanel(QWidget *parent);

    QWidget *m_view = nullptr;
};
