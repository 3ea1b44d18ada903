/*
 * Turns form controls into register writes and tracks which controls hold a value meant for the
 * controller. fromStep reads the control a RegisterMap::WriteStep names and packs its value into
 * bytes. run sends the writes in order and colours each control by its result. The held mark is a
 * dynamic property set by trackEdits or markHeld and cleared by forgetHeldValues; it lets writable
 * skip controls the controller never filled.
 */
#include "panels/registerwritesequence.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QThread>
#include <QWidget>

#include "panels/panelstatus.h"
#include "protocol/applicationinterface.h"

int RegisterWriteSequence::controlValue(const QWidget* control)
{
    if (const auto* spinBox = qobject_cast<const QSpinBox*>(control))
        return spinBox->value();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked() ? 1 : 0;
    // The first two characters of the item text are dropped and the rest is parsed as a decimal
    // int; text that does not parse gives 0.
    if (const auto* comboBox = qobject_cast<const QComboBox*>(control))
        return comboBox->currentText().mid(2).toInt();
    // -1 for any other widget type; fromStep clamps it to 0.
    return -1;
}

RegisterWriteSequence::Write RegisterWriteSequence::fromStep(const RegisterMap::WriteStep& step,
                                                             const QWidget* form, quint8 transactionID)
{
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(step.control));
    Q_ASSERT_X(control, "RegisterWriteSequence", step.control);
    const int value = qMax(0, controlValue(control));
    QByteArray bytes;
    // Example: value 0x1234 gives 0x34 for Value or LowByte, 0x12 for HighByte, and 0x34 then
    // 0x12, low byte first, for BothBytes.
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
    // The control is kept as a QPointer, so run skips colouring it if it has been deleted in the
    // meantime.
    return {step.address, bytes, transactionID, QPointer<QWidget>(control), RegisterMap::writeSuccessText(step)};
}

int RegisterWriteSequence::run(ApplicationInterface& link, const QVector<Write>& writes, OnFailure onFailure,
                               const std::function<void(const QString&)>& log, unsigned long pauseMs)
{
    int succeeded = 0;
    for (const Write& write : writes) {
        // The pause also comes before the first write.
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
        // In any other mode the loop goes on, so the return value can be smaller than
        // writes.size() even though every write was tried.
        if (onFailure == OnFailure::Stop)
            break;
    }
    return succeeded;
}

namespace {
// Dynamic property of a control that holds a value for the controller.
const char HeldProperty[] = "heldForController";
}

void RegisterWriteSequence::trackEdits(QWidget* form)
{
    const auto spinBoxes = form->findChildren<QSpinBox*>();
    // Any change, whether made by the user or by code, sets the mark.
    for (QSpinBox* spinBox : spinBoxes)
        QObject::connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), spinBox,
                         [spinBox] { markHeld(spinBox); });
    const auto checkBoxes = form->findChildren<QCheckBox*>();
    for (QCheckBox* checkBox : checkBoxes)
        QObject::connect(checkBox, &QCheckBox::toggled, checkBox, [checkBox] { markHeld(checkBox); });
}

void RegisterWriteSequence::markHeld(QWidget* control)
{
    control->setProperty(HeldProperty, true);
}

void RegisterWriteSequence::forgetHeldValues(QWidget* form)
{
    const auto controls = form->findChildren<QWidget*>();
    // The property is reset to an invalid QVariant, which holdsValue reads as false.
    for (QWidget* control : controls) {
        if (control->property(HeldProperty).isValid())
            control->setProperty(HeldProperty, QVariant());
    }
}

bool RegisterWriteSequence::holdsValue(const QWidget* control)
{
    return control && control->property(HeldProperty).toBool();
}

bool RegisterWriteSequence::writable(const RegisterMap::WriteStep& step, const QWidget* form)
{
    const QWidget* control = form->findChild<QWidget*>(QString::fromLatin1(step.control));
    // isVisibleTo(form) judges visibility relative to the form, so rows the panel hid are skipped
    // even while the form itself is not on screen.
    return control && control->isVisibleTo(form) && holdsValue(control);
}
