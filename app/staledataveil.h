#pragma once

#include <QWidget>

// A grey veil over a column of views whose link went away: what they show
// is from before, and the veil says so ("link closed") without hiding it.
// It fills its container (PanelLayout keeps every child of a container at
// the container's size), lets the mouse through, and goes as soon as fresh
// data arrive or the link opens again.
class StaleDataVeil : public QWidget
{
    Q_OBJECT

public:
    explicit StaleDataVeil(QWidget* container);

public slots:
    void showStale();
    void fresh();

protected:
    void paintEvent(QPaintEvent* event) override;
};
