#pragma once

#include <QDialog>

class QComboBox;
class QSpinBox;

// What a recording does not say and the views need: the device mode to draw
// it for, and how many of the channels are X and Y channels. A normalized
// line holds what the bridge's job read, X channels first: the counts add up
// to its length at most.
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

    // channels: the values a normalized line holds (0: none recorded, and
    // only the device mode is asked).
    ReplaySetupDialog(int channels, const Setup& proposed, QWidget* parent = nullptr);

    Setup setup() const;

    // The device modes a recording can be drawn for.
    static const QVector<int>& deviceModes();

private:
    void keepWithinTotal();

    int total;
    QComboBox* modeBox;
    QSpinBox* xBox;
    QSpinBox* yBox;
};
