/*
 * Turns a settings panel's write steps into register writes and sends them over the link. fromStep
 * finds the step's control by object name in the form, reads its value and cuts out the bytes the
 * step's part names, keeping a guarded pointer to the control. run then sends each Write in order,
 * logs its success text or a failure line, sets the control's style sheet to the success or
 * failure style, and counts the writes that succeeded.
 */
#include "config/registerwritesequence.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSpinBox>
#include <QThread>
#include <QWidget>

#include "config/panelstatus.h"
#include "protocol/applicationinterface.h"

int RegisterWriteSequence::controlValue(const QWidget* control)
{
    if (const auto* spinBox = qobject_cast<const QSpinBox*>(control))
        return spinBox->value();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked() ? 1 : 0;
    // The combo box value is its text after the first two characters; text that is not a number
    // there gives 0.
    if (const auto* comboBox = qobject_cast<const QComboBox*>(control))
        return comboBox->currentText().mid(2).toInt();
    // An unknown kind of control gives -1, which fromStep raises to 0.
    return -1;
}

RegisterWriteSequence::Write RegisterWriteSequence::fromStep(const RegisterMap::WriteStep& step,
                                                             const QWidget* form, quint8 transactionID)
{
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(step.control));
    Q_ASSERT_X(control, "RegisterWriteSequence", step.control);
    // Example: a value of 300 (0x012C) sends 0x2C for LowByte, 0x01 for HighByte, and 0x2C then
    // 0x01 for BothBytes.
    const int value = qMax(0, controlValue(control));
    QByteArray bytes;
    switch (step.part) {
    case RegisterMap::WritePart::Value:
    case RegisterMap::WritePart::LowByte:
        bytes.append(char(value & 0xFF));
        break;
    case RegisterMap::WritePart::HighByte:
        bytes.append(char((value >> 8) & 0xFF));
        break;
    case RegisterMap::WritePart::BothBytes:
        bytes.append(char(value & 0xFF));
        bytes.append(char((value >> 8) & 0xFF));
        break;
    }
    // The QPointer becomes null if the control is destroyed before run, which then leaves its
    // style alone.
    return {step.address, bytes, transactionID, QPointer<QWidget>(control), RegisterMap::writeSuccessText(step)};
}

int RegisterWriteSequence::run(ApplicationInterface& link, const QVector<Write>& writes, OnFailure onFailure,
                               const std::function<void(const QString&)>& log, unsigned long pauseMs)
{
    int succeeded = 0;
    for (const Write& write : writes) {
        // The pause comes before every write, the first included.
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        QByteArray answer;
        if (link.writeRegisters(write.address, write.bytes, answer, write.transactionID)) {
            log(write.successText);
            if (write.control)
                write.control->setStyleSheet(PanelStatus::success());
            ++succeeded;
            continue;
        }
        log(PanelStatus::writeFailure(write.address, answer));
        if (write.control)
            write.control->setStyleSheet(PanelStatus::failure());
        // With any other OnFailure value the remaining writes are still sent, and the count covers
        // all that succeeded.
        if (onFailure == OnFailure::Stop)
            break;
    }
    return succeeded;
}
