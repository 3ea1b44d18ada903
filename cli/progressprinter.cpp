/*
 * Holds each progress line back until the next line arrives or finish() is called, because a
 * replaced line only updates the pending text and is never printed on its own. Settled lines are
 * printed above a step line that exists only on a terminal. That step line is cleared before each
 * settled line and redrawn after it, so the two never share a row. finish() must come last, or the
 * held line is never printed.
 */
#include "cli/progressprinter.h"

namespace {

// Back to the start of the line and clear it.
const char* const ClearLine = "\r\033[K";

}

ProgressPrinter::ProgressPrinter(QTextStream& stream, bool terminal, QObject* parent)
    : QObject(parent)
    , err(stream)
    , onTerminal(terminal)
{
}

void ProgressPrinter::lineAdded(const QString& line)
{
    // The previous line counts as settled only now, when a new line follows it.
    if (hasPending)
        printSettled(pending);
    pending = line;
    hasPending = true;
}

void ProgressPrinter::lastLineReplaced(const QString& line)
{
    pending = line;
    hasPending = true;
}

void ProgressPrinter::stepProgress(FirmwareUpdateProcedure::Step step, int percent)
{
    if (!onTerminal)
        return;
    stepLine = QStringLiteral("[%1/%2] %3 %4%")
                   .arg(int(step))
                   .arg(FirmwareUpdateProcedure::StepCount)
                   .arg(FirmwareUpdateProcedure::stepName(step))
                   .arg(percent);
    drawStepLine();
}

void ProgressPrinter::finish()
{
    clearStepLine();
    stepLine.clear();
    if (hasPending)
        printSettled(pending);
    hasPending = false;
    err.flush();
}

void ProgressPrinter::printSettled(const QString& line)
{
    clearStepLine();
    err << line << '\n';
    drawStepLine();
    err.flush();
}

void ProgressPrinter::clearStepLine()
{
    if (!stepLineShown)
        return;
    err << ClearLine;
    stepLineShown = false;
}

void ProgressPrinter::drawStepLine()
{
    if (!onTerminal || stepLine.isEmpty())
        return;
    // ClearLine comes first so that a shorter percentage line does not leave the tail of a longer
    // one on screen.
    err << ClearLine << stepLine;
    stepLineShown = true;
    err.flush();
}
