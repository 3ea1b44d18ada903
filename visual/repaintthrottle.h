#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Coalesces data-driven repaints of a view: the touch job may report a
// thousand times a second, but the view is repainted at most once per
// display frame, always with the newest data.
class RepaintThrottle : public QObject
{
    Q_OBJECT

public:
    explicit RepaintThrottle(QWidget *view);

    void request();

private:
    QWidget *m_view;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceUpdate;
};
