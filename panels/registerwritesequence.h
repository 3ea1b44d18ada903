#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVector>

#include <QWidget>

#include <functional>

#include "config/registermap.h"

class ApplicationInterface;

// The one loop behind every "Write To Controller": a table of register
// writes, each sent and awaited before the next, each control marked green
// or red by its answer, one transaction-log line per write.
class RegisterWriteSequence
{
public:
    struct Write
    {
        quint8 address;
        QByteArray bytes;        // one byte, or the two of a 16-bit write
        quint8 transactionID;
        // Marked with the result. Register reports handled during a wait may
        // rebuild a control (a pin table row), so it is watched.
        QPointer<QWidget> control;
        QString successText;
    };

    enum class OnFailure { Stop, Continue };

    // The write of one table step, with the value its control holds now
    // (found by object name below form).
    static Write fromStep(const RegisterMap::WriteStep& step, const QWidget* form, quint8 transactionID);
    // The value of a spin box, a check box (1 or 0) or a pin drop-down (the
    // number after its first two characters); -1 for anything else.
    static int controlValue(const QWidget* control);

    // Sends the writes in order. pauseMs: a pause before each write (the pin
    // map rows give the controller time between them). Returns the number
    // of writes that succeeded before the sequence ended or ran out.
    static int run(ApplicationInterface& link, const QVector<Write>& writes, OnFailure onFailure,
                   const std::function<void(const QString&)>& log, unsigned long pauseMs = 0);

    static bool allSucceeded(int succeeded, const QVector<Write>& writes) { return succeeded == writes.size(); }

    // A panel writes only the controls that hold a value for the controller
    // on the link: one loaded from it, or one the user set. A control the
    // controller never filled (nothing is reported in some device modes, and
    // a hidden row keeps whatever an earlier controller left in it) would
    // overwrite a register with a value that was never its own.
    //
    // Marks every spin box and check box below form as holding a value
    // whenever its value changes (the user's edits among them).
    static void trackEdits(QWidget* form);
    // Marks control: its value was loaded from the controller (which may
    // leave the value as it was, so no change tells of it).
    static void markHeld(QWidget* control);
    // A new controller: no control below form holds a value for it yet.
    static void forgetHeldValues(QWidget* form);
    static bool holdsValue(const QWidget* control);
    // Whether step is written: its control is shown on form and holds a
    // value.
    static bool writable(const RegisterMap::WriteStep& step, const QWidget* form);
};
