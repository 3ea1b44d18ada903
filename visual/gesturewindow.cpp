#include "visual/gesturewindow.h"

#include "ui_gesturewindow.h"
#include "visual/gesturewindowwidget.h"

namespace {

// A progress bar paints itself at once when its value changes, and a paint at
// once paints all of the window that waits for one: at the rate of the wheel
// reports that was the whole window again, outside the display frame. The
// value is shown with the window's next paint instead.
void showAtNextPaint(QProgressBar *bar, int value)
{
    if (bar->value() == value)
        return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true); // asks for that paint
}

} // namespace

GestureWindow::GestureWindow(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::GestureWindow)
{
    ui->setupUi(this);
    connect(ui->gestureWidget, &GestureWindowWidget::transactionMessageSignal, this,
            &GestureWindow::transactionMessageSignal);
    connect(ui->gestureWidget, &GestureWindowWidget::clearProgressBar, this, &GestureWindow::clearProgressBar);
}

GestureWindow::~GestureWindow()
{
    delete ui;
}

void GestureWindow::setDeviceMode(int deviceMode)
{
    ui->gestureWidget->setDeviceMode(deviceMode);
}

GestureWindowWidget *GestureWindow::gestureWidget() const
{
    return ui->gestureWidget;
}

QProgressBar *GestureWindow::progressBar() const
{
    return ui->circleGestureProgressBar;
}

void GestureWindow::clearProgressBar()
{
    showAtNextPaint(ui->circleGestureProgressBar, 0);
}

void GestureWindow::gestureDataSlot(QByteArray gestureData)
{
    // The wheel IDs 0xF0, 0xF1, 0xF4 and 0xF5 carry the wheel position.
    const bool wheel = gestureData.size() > 1 && (quint8(gestureData.at(0)) & 0xFA) == 0xF0;
    showAtNextPaint(ui->circleGestureProgressBar, wheel ? quint8(gestureData.at(1)) : 0);
    ui->gestureWidget->setGestureData(gestureData);
}

