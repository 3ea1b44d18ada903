/*
 * Builds a dialog that asks which device mode to draw a recording for and, when the recording
 * holds channel lines, how those channels split into X and Y; setup() reads the choices back. The
 * proposed setup seeds every control, clamped to what the recording allows, and keepWithinTotal
 * keeps Y's maximum at what X leaves.
 */
#include "app/replaysetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

const QVector<int>& ReplaySetupDialog::deviceModes()
{
    static const QVector<int> modes{0, 1, 2, 4, 5, 6, 7};
    return modes;
}

ReplaySetupDialog::ReplaySetupDialog(int channels, const Setup& proposed, QWidget* parent)
    : QDialog(parent)
    , total(channels)
{
    setObjectName(QStringLiteral("replaySetupDialog"));
    setWindowTitle(QStringLiteral("Replay Recording"));
    auto* form = new QFormLayout(this);
    modeBox = new QComboBox(this);
    modeBox->setObjectName(QStringLiteral("replayDeviceModeComboBox"));
    for (int mode : deviceModes())
        modeBox->addItem(QStringLiteral("Device mode %1").arg(mode), mode);
    // indexOf gives -1 for a proposed mode that is not listed, and qMax turns that into the first
    // entry: a proposed mode 9 selects mode 0.
    modeBox->setCurrentIndex(qMax(0, deviceModes().indexOf(proposed.deviceMode)));
    form->addRow(QStringLiteral("Draw as:"), modeBox);

    xBox = new QSpinBox(this);
    xBox->setObjectName(QStringLiteral("replayXChannelsSpinBox"));
    yBox = new QSpinBox(this);
    yBox->setObjectName(QStringLiteral("replayYChannelsSpinBox"));
    if (channels > 0) {
        form->addRow(new QLabel(QStringLiteral("Its channel signal lines hold %1 values.").arg(channels), this));
        for (QSpinBox* box : {xBox, yBox})
            box->setRange(0, channels);
        xBox->setValue(qBound(0, proposed.xChannels, channels));
        // Y is bounded by what X leaves: with 20 channels and a proposed split of 12 and 15, X
        // stays 12 and Y becomes 8.
        yBox->setValue(qBound(0, proposed.yChannels, channels - xBox->value()));
        form->addRow(QStringLiteral("X channels:"), xBox);
        form->addRow(QStringLiteral("Y channels:"), yBox);
        // Only X changes move Y's limit, so only X is connected; the direct call sets the first
        // limit before any edit.
        connect(xBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &ReplaySetupDialog::keepWithinTotal);
        keepWithinTotal();
    } else {
        // Without channels the boxes are never added to the form, so they are hidden instead of
        // showing over it.
        xBox->hide();
        yBox->hide();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// The Y channels follow the X channels in a line: together they fit in it.
void ReplaySetupDialog::keepWithinTotal()
{
    yBox->setMaximum(total - xBox->value());
}

ReplaySetupDialog::Setup ReplaySetupDialog::setup() const
{
    Setup s;
    s.deviceMode = modeBox->currentData().toInt();
    // The hidden boxes keep their default values, so counts of zero are reported instead.
    s.xChannels = total > 0 ? xBox->value() : 0;
    s.yChannels = total > 0 ? yBox->value() : 0;
    return s;
}
