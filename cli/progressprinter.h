#pragma once

#include <QObject>
#include <QString>
#include <QTextStream>

#include "firmware/firmwareupdateprocedure.h"

// Prints a firmware update's progress on the tool's error output: each
// progress line once it is settled (a percentage line is settled when the
// next line comes, so its last value is printed once, as the window's list
// ends up showing it). On a terminal it also keeps one line at the bottom
// showing the running step and its percentage, rewritten in place and
// cleared at the end; a log file or a pipe gets only the progress lines.
class ProgressPrinter : public QObject
{
    Q_OBJECT
public:
    ProgressPrinter(QTextStream& stream, bool terminal, QObject* parent = nullptr);

    void lineAdded(const QString& line);
    void lastLineReplaced(const QString& line);
    void stepProgress(FirmwareUpdateProcedure::Step step, int percent);
    // Prints the line still held back and clears the step line.
    void finish();

private:
    void printSettled(const QString& line);
    void clearStepLine();
    void drawStepLine();

    QTextStream& err;
    const bool onTerminal;
    QString pending;
    bool hasPending = false;
    QString stepLine;
    bool stepLineShown = false;
};
