/*
 * Reads and writes the sensor tab's X and Y channel counts and its pin map, a table of up to
 * MaximumRows rows that each pick one analogue input from a drop-down. Reported registers arrive
 * through setRegisterValue, which routes them to the count setters or to setPinMapRegister. pinMap
 * keeps the last pin reported for every register, so rows that resizeTable adds when a count spin
 * box changes show the controller's pins. Writing sends the counts first and, only if all succeed,
 * one write per shown row; a timer later clears the result colours.
 */
#include "panels/sensorsettingspanel.h"

#include "ui_configuresensortabprimarysettings.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <QTimer>

#include "panels/panelstatus.h"
#include "config/registermap.h"
#include "panels/registerwritesequence.h"
#include "protocol/applicationinterface.h"

namespace {
constexpr int RowHeight = 20;
// Passed as pauseMs to the pin-row sequence, so each row's write waits this long first.
constexpr unsigned long PinWritePauseMs = 2;
}

SensorSettingsPanel::SensorSettingsPanel(QWidget* parent)
    : QWidget(parent)
    , statusResetDelay(PanelStatus::StatusResetDelayMs)
    , pinMap(RegisterMap::PinMapLast - RegisterMap::PinMapFirst + 1, 0)
    , ui(new Ui::ConfigureSensorTabPrimarySettings)
{
    ui->setupUi(this);

    QTableWidget* table = ui->configurePinsTableWidget;
    table->setColumnCount(2);
    table->setRowCount(MaximumRows);
    QFont bold;
    bold.setWeight(QFont::Bold);
    auto* channelHeader = new QTableWidgetItem(QStringLiteral("Channel #"));
    channelHeader->setData(Qt::FontRole, bold);
    auto* pinHeader = new QTableWidgetItem(QStringLiteral("UC2280"));
    pinHeader->setData(Qt::FontRole, bold);
    table->setHorizontalHeaderItem(0, channelHeader);
    table->setHorizontalHeaderItem(1, pinHeader);
    // The bold header needs more than 69 pixels with some fonts; it is not cut.
    table->setColumnWidth(0, qMax(69, table->horizontalHeader()->sectionSizeHint(0)));
    table->setColumnWidth(1, 89);
    // Each row starts on the entry of its own index: row 3 shows AN10, row 21 shows AN28.
    for (int row = 0; row < MaximumRows; ++row)
        setUpRow(row, row);
}

SensorSettingsPanel::~SensorSettingsPanel()
{
    delete ui;
}

void SensorSettingsPanel::setApplicationInterface(ApplicationInterface* applicationInterface)
{
    this->applicationInterface = applicationInterface;
}

QStringList SensorSettingsPanel::pinNames()
{
    // 24 entries: indices 0 to 2 are AN00 to AN02, 3 to 22 are AN10 to AN29, 23 is AN40;
    // pinIndexForNumber inverts this.
    QStringList names = {QStringLiteral("AN00"), QStringLiteral("AN01"), QStringLiteral("AN02")};
    for (int pin = 10; pin <= 29; ++pin)
        names << QStringLiteral("AN%1").arg(pin);
    names << QStringLiteral("AN40");
    return names;
}

// Numbers no entry stands for show as the first entry.
int SensorSettingsPanel::pinIndexForNumber(int pinNumber)
{
    if (pinNumber == 1 || pinNumber == 2)
        return pinNumber;
    if (pinNumber >= 10 && pinNumber <= 29)
        return pinNumber - 7;
    if (pinNumber == 40)
        return 23;
    // Zero lands here too, which is AN00's own index.
    return 0;
}

void SensorSettingsPanel::setUpRow(int row, int pinIndex)
{
    QTableWidget* table = ui->configurePinsTableWidget;
    auto* channel = new QTableWidgetItem(QStringLiteral("%1").arg(row));
    // Enabled only: the channel number can be neither edited nor selected.
    channel->setFlags(Qt::ItemIsEnabled);
    table->setItem(row, 0, channel);
    table->setRowHeight(row, RowHeight);
    auto* pin = new QComboBox;
    pin->addItems(pinNames());
    pin->setCurrentIndex(pinIndex);
    table->setCellWidget(row, 1, pin);
}

QComboBox* SensorSettingsPanel::pinComboBox(int row) const
{
    return qobject_cast<QComboBox*>(ui->configurePinsTableWidget->cellWidget(row, 1));
}

void SensorSettingsPanel::setRegisterValue(const char* control, int part, quint32 value)
{
    // A null name becomes empty and so matches none of the names below.
    const QLatin1String name(control ? control : "");
    if (name == QLatin1String("numberOfXChannelsSpinBox"))
        setNumberOfXChannels(int(value));
    else if (name == QLatin1String("numberOfYChannelsSpinBox"))
        setNumberOfYChannels(int(value));
    else if (name == QLatin1String("configurePinsTableWidget"))
        setPinMapRegister(RegisterMap::PinMapFirst + quint32(part), value);
}

void SensorSettingsPanel::setNumberOfXChannels(int value)
{
    ui->numberOfXChannelsSpinBox->setValue(value);
}

void SensorSettingsPanel::setNumberOfYChannels(int value)
{
    ui->numberOfYChannelsSpinBox->setValue(value);
}

void SensorSettingsPanel::setPinMapRegister(quint32 address, quint32 value)
{
    if (address < RegisterMap::PinMapFirst || address > RegisterMap::PinMapLast)
        return;
    const int n = int(address - RegisterMap::PinMapFirst);
    // Kept even when the row is not shown, so a later resizeTable can restore it; only the low
    // byte is stored.
    pinMap[n] = char(value);
    if (n < ui->configurePinsTableWidget->rowCount()) {
        if (QComboBox* pin = pinComboBox(n))
            pin->setCurrentIndex(value <= 40 ? pinIndexForNumber(int(value)) : 0);
    }
}

void SensorSettingsPanel::on_numberOfXChannelsSpinBox_valueChanged(int arg1)
{
    // The table follows the sum of both counts: 12 X and 14 Y ask for 26 rows, cut to 22.
    resizeTable(arg1 + ui->numberOfYChannelsSpinBox->value());
}

void SensorSettingsPanel::on_numberOfYChannelsSpinBox_valueChanged(int arg1)
{
    resizeTable(arg1 + ui->numberOfXChannelsSpinBox->value());
}

// Fewer channels drop the last rows; more add rows that show the pins last
// reported for them.
void SensorSettingsPanel::resizeTable(int channels)
{
    QTableWidget* table = ui->configurePinsTableWidget;
    const int old = table->rowCount();
    const int rows = qMin(channels, int(MaximumRows));
    table->setRowCount(rows);
    // Only new rows are built, from pinMap; rows that stay keep their current choice, even an
    // unsent edit.
    for (int row = old; row < rows; ++row)
        setUpRow(row, pinIndexForNumber(quint8(pinMap.at(row))));
}

void SensorSettingsPanel::on_writeToControllerPushButton_clicked()
{
    if (!applicationInterface)
        return;
    const auto log = [this](const QString& line) { emit transactionMessageSignal(line); };

    QVector<RegisterWriteSequence::Write> counts;
    for (const RegisterMap::WriteStep& step : RegisterMap::channelCountWrites())
        counts << RegisterWriteSequence::fromStep(step, this, RegisterMap::ChannelCountTransaction);
    const int written = RegisterWriteSequence::run(*applicationInterface, counts,
                                                   RegisterWriteSequence::OnFailure::Stop, log);

    // The pin map only goes out under the channel counts it belongs to; a
    // failed row does not keep the others from being written.
    if (RegisterWriteSequence::allSucceeded(written, counts)) {
        QVector<RegisterWriteSequence::Write> pins;
        for (int row = 0; row < ui->configurePinsTableWidget->rowCount(); ++row) {
            QComboBox* pin = pinComboBox(row);
            // Row n goes to register PinMapFirst + n, the same mapping setRegisterValue uses on
            // the way in.
            const quint8 address = quint8(RegisterMap::PinMapFirst + row);
            pins << RegisterWriteSequence::Write{address,
                                                 QByteArray(1, char(RegisterWriteSequence::controlValue(pin))),
                                                 RegisterMap::PinMapTransaction, QPointer<QWidget>(pin),
                                                 RegisterMap::writeSuccessText({address, nullptr,
                                                                                RegisterMap::WritePart::Value,
                                                                                RegisterMap::WriteWording::Wrote1})};
        }
        // Continue: a failed row is coloured red and the next row is still sent.
        RegisterWriteSequence::run(*applicationInterface, pins, RegisterWriteSequence::OnFailure::Continue, log,
                                   PinWritePauseMs);
    }

    // Emitted whether or not the counts were written.
    emit highlightConfigureControllerSignal();
    // After the delay, timeoutSlot clears the green or red marks the writes left.
    QTimer::singleShot(statusResetDelay, this, &SensorSettingsPanel::timeoutSlot);
}

void SensorSettingsPanel::timeoutSlot()
{
    ui->numberOfXChannelsSpinBox->setStyleSheet(QString());
    ui->numberOfYChannelsSpinBox->setStyleSheet(QString());
    // Only the rows present when the timer fires are cleared.
    for (int row = 0; row < ui->configurePinsTableWidget->rowCount(); ++row) {
        if (QComboBox* pin = pinComboBox(row))
            pin->setStyleSheet(QString());
    }
}
