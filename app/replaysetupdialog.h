#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;

// What a recording does not say and the views need: the device mode to draw
// it for, and how its channels split into X and Y (a normalized line gives
// only their total).
class ReplaySetupDialog : public QDialog
{
    Q_OBJECT
public:
    struct Setup
    {
        int deviceMode = 1;
        int xChannels = 0;
        int yChannels = 0;
    };

    // channels: the total a normalized line holds (0: none recorded, and
    // only the device mode is asked).
    ReplaySetupDialog(int channels, const Setup& proposed, QWidget* parent = nullptr);

    Setup setup() const;

    // The device modes a recording can be drawn for.
    static const QVector<int>& deviceModes();

private:
    void showY();

    int total;
    QComboBox* modeBox;
    QSpinBox* xBox;
    QLabel* yLabel;
};
