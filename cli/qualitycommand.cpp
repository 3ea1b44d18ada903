/*
 * Turns the quality options into a pad geometry, optional limits and a parsed capture, runs the
 * analysis, and prints either a fixed-width table or indented JSON, writing an HTML report first
 * if asked. Every check before the analysis returns through fail(), which prints one error line
 * and hands back the exit code; only usage errors add the --help hint. The overall verdict alone
 * picks the exit code: Fail gives 7, NoData gives 8 and anything else gives 0.
 */
#include "cli/qualitycommand.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>

#include "quality/capturereader.h"
#include "quality/qualityanalysis.h"
#include "quality/qualitylimits.h"
#include "quality/qualityreport.h"

QualityCommand::QualityCommand(QTextStream& out, QTextStream& err)
    : out(out)
    , err(err)
{
}

bool QualityCommand::parsePair(const QString& text, double& first, double& second)
{
    // Accepts digits with an optional fraction on each side of an x or X, with spaces allowed
    // around both parts. A sign, an exponent or a bare ".5" does not match. For example, " 62.5 x
    // 40 " gives 62.5 and 40. Both outputs are written before the above-zero check, so "0x40"
    // fails but still leaves 0 and 40 in them.
    static const QRegularExpression pair(QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*[xX]\\s*([0-9]+(?:\\.[0-9]+)?)\\s*$"));
    const QRegularExpressionMatch match = pair.match(text);
    if (!match.hasMatch())
        return false;
    first = match.captured(1).toDouble();
    second = match.captured(2).toDouble();
    return first > 0 && second > 0;
}

ExitCode QualityCommand::fail(ExitCode code, const QString& message)
{
    err << QCoreApplication::applicationName() << ": " << message;
    if (code == ExitCode::UsageError)
        err << " (see --help)";
    err << '\n';
    err.flush();
    return code;
}

ExitCode QualityCommand::run(const Options& options)
{
    PadGeometry pad;
    if (options.size.isEmpty())
        return fail(ExitCode::UsageError, QStringLiteral("quality needs --size WxH (the active area in millimetres)"));
    if (!parsePair(options.size, pad.widthMm, pad.heightMm))
        return fail(ExitCode::UsageError, QStringLiteral("quality: --size needs WxH in millimetres, both above 0"));
    // Without --range, xRange and yRange keep whatever PadGeometry starts with.
    if (!options.range.isEmpty() && !parsePair(options.range, pad.xRange, pad.yRange))
        return fail(ExitCode::UsageError, QStringLiteral("quality: --range needs XxY, the coordinates' full scale"));

    // The limits first: a file that cannot be used stops before any reading.
    QualityLimits limits;
    QString error;
    // An empty limits path keeps the default-constructed limits.
    if (!options.limitsFile.isEmpty() && !limits.load(options.limitsFile, error))
        return fail(ExitCode::FileError, error);

    CaptureReader reader;
    const CaptureReader::Status status = reader.read(options.file);
    if (status != CaptureReader::Status::Read)
        return fail(ExitCode::FileError, QStringLiteral("%1: %2").arg(options.file, reader.errorString()));

    const QualityResult result = QualityAnalysis::analyse(reader.samples(), pad, limits);
    QualityReport::Origin origin;
    origin.capture = options.file;
    origin.format = reader.carriesTouchState() ? QStringLiteral("monitor lines") : QStringLiteral("recording");
    if (!reader.carriesTouchState())
        origin.note = QStringLiteral("A recording's one-finger lines carry no touch state: a finger that holds its "
                                     "position for over 40 ms counts as lifted, so a perfectly still finger is not "
                                     "judged for jitter.");
    // The damaged-line count is appended to any recording note, joined by one space, so both reach
    // the table, the JSON and the HTML.
    if (reader.damagedLines() > 0)
        origin.note += (origin.note.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("%1 damaged lines skipped.").arg(reader.damagedLines());

    // The HTML report is written before anything reaches standard output, so a failed write
    // returns a file error with standard output still empty.
    if (!options.htmlFile.isEmpty()
        && !QualityReport::write(options.htmlFile, QualityReport::toHtml(result, limits, origin).toUtf8(), error))
        return fail(ExitCode::FileError, QStringLiteral("unable to write the report: %1").arg(error));

    if (options.json) {
        out << QJsonDocument(QualityReport::toJson(result, limits, origin)).toJson(QJsonDocument::Indented);
    } else {
        out << "Capture: " << options.file << " (" << origin.format << "), "
            << QString::number(result.seconds, 'f', 1) << " s\n";
        if (!origin.note.isEmpty())
            out << origin.note << '\n';
        // A negative field width left-aligns and a positive one right-aligns. The header uses the
        // same widths as each row so the columns line up. arg() never cuts text, so a metric name
        // longer than 32 characters pushes the rest of its row to the right.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(QStringLiteral("metric"), -32)
                   .arg(QStringLiteral("value"), 10)
                   .arg(QStringLiteral("unit"), -8)
                   .arg(QStringLiteral("limit"), -22)
                   .arg(QStringLiteral("verdict"), -8)
                   .arg(QStringLiteral("trials"));
        for (const QualityResult::Row& row : result.rows) {
            // A NoData row shows a dash in the value column rather than a number.
            const bool measured = row.verdict != QualityResult::Verdict::NoData;
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(row.metric, -32)
                       .arg(measured ? QString::number(row.value, 'f', 3) : QStringLiteral("-"), 10)
                       .arg(row.unit, -8)
                       .arg(row.limit, -22)
                       .arg(QString::fromLatin1(QualityResult::verdictText(row.verdict)), -8)
                       .arg(row.trials);
            if (!row.note.isEmpty())
                out << "  " << row.note;
            out << '\n';
        }
        out << "Verdict: " << QualityResult::verdictText(result.overall) << '\n';
    }
    // Only the overall verdict decides the exit code, not the individual rows.
    switch (result.overall) {
    case QualityResult::Verdict::Fail:
        return ExitCode::VerificationFailure;
    case QualityResult::Verdict::NoData:
        return ExitCode::NotEnoughData;
    default:
        return ExitCode::Success;
    }
}
