/*
 * Samples that share a time and follow one another become one touch line; lifted samples add no
 * finger but still give their time a line, so a report where every finger lifts is written with an
 * empty finger list and state 0.
 */
#include "quality/capturewriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>

QByteArray CaptureWriter::monitorLines(const TouchSamples& samples)
{
    QByteArray out;
    for (int i = 0; i < samples.size();) {
        const double ms = samples[i].ms;
        QJsonArray fingers;
        int state = 0;
        // Times are compared exactly, so samples of one time that are not adjacent produce
        // separate lines.
        for (; i < samples.size() && samples[i].ms == ms; ++i) {
            if (!samples[i].down)
                continue;
            state |= samples[i].slot == 0 ? 0x01 : 0x04;
            fingers.append(QJsonObject{{QStringLiteral("finger"), samples[i].slot + 1},
                                       {QStringLiteral("x"), qRound(samples[i].x)},
                                       {QStringLiteral("y"), qRound(samples[i].y)}});
        }
        out += QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("touch")},
                                         {QStringLiteral("state"), state},
                                         {QStringLiteral("fingers"), fingers},
                                         {QStringLiteral("ms"), qint64(std::floor(ms))}})
                   .toJson(QJsonDocument::Compact)
            + '\n';
    }
    return out;
}
