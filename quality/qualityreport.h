#pragma once

#include <QJsonObject>
#include <QString>

#include "quality/qualitylimits.h"
#include "quality/qualityresult.h"

// The quality result as a report: JSON (rows, verdict, the limits used with
// their sources) and one self-contained HTML page whose plots are inline SVG,
// so the file can be mailed on its own.
class QualityReport
{
public:
    // What the report says about where the figures came from.
    struct Origin
    {
        QString capture;    // the file, or "live"
        QString format;     // "monitor lines", "recording"
        QString note;       // what the capture's form limits
    };

    static QJsonObject toJson(const QualityResult& result, const QualityLimits& limits, const Origin& origin);
    static QString toHtml(const QualityResult& result, const QualityLimits& limits, const Origin& origin);
    // Written through a QSaveFile, so that a failure leaves an older file whole.
    static bool write(const QString& path, const QByteArray& content, QString& error);

    static QString resting(const QualityResult& result);
    static QString residuals(const QualityResult& result);
    static QString intervals(const QualityResult& result);
    static QString twoFingers(const QualityResult& result);
    static QString paths(const QualityResult& result);
};
