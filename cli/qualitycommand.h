#pragma once

#include <QString>
#include <QTextStream>

#include "cli/exitcode.h"

// padscope-cli quality FILE --size WxH: the touch quality metrics of a
// capture (monitor lines or a recording), judged by the default limits or a
// limits file. A table (or --json) on standard output, an HTML report with
// --html. No link is opened.
class QualityCommand
{
public:
    struct Options
    {
        QString file;
        QString size;       // "WxH" in millimetres
        QString range;      // "XxY" full scale of the coordinates; empty: 4095x4095
        QString limitsFile;
        QString htmlFile;
        bool json = false;
    };

    QualityCommand(QTextStream& out, QTextStream& err);

    ExitCode run(const Options& options);

    // "WxH" (also "W x H", "WXH"), both above 0.
    static bool parsePair(const QString& text, double& first, double& second);

private:
    ExitCode fail(ExitCode code, const QString& message);

    QTextStream& out;
    QTextStream& err;
};
