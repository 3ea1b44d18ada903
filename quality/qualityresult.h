#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

// What the quality analysis found: one row per metric, and the data its plots
// draw (all in millimetres and seconds).
struct QualityResult
{
    enum class Verdict { Pass, Warn, Fail, NoData, Info };

    struct Row
    {
        QString key;        // the limit's key, or the metric's own for a figure without a limit
        QString metric;
        double value = 0.0; // meaningless when verdict is NoData
        QString unit;
        QString limit;      // as shown: "<= 0.5 (warn to 1.0)"
        Verdict verdict = Verdict::NoData;
        int trials = 0;
        QString source;
        QString note;
    };

    struct RestingSet
    {
        QVector<QPointF> points;
        QPointF a, b;       // the widest pair
    };
    struct Merge
    {
        double seconds;
        double mm;
    };

    QVector<Row> rows;
    Verdict overall = Verdict::NoData;

    QVector<RestingSet> resting;
    QVector<QVector<QPointF>> residuals;    // per line: (mm along the line, residual mm)
    QVector<double> intervalsMs;            // of moving strokes
    QVector<QPointF> twoFingerDistance;     // (s, mm)
    QVector<Merge> merges;
    QVector<QVector<QPointF>> paths;        // every stroke, mm
    QVector<double> ghostSeconds;
    double widthMm = 0.0;
    double heightMm = 0.0;
    double seconds = 0.0;                   // the capture's length

    const Row* row(const QString& key) const
    {
        for (const Row& r : rows)
            if (r.key == key)
                return &r;
        return nullptr;
    }

    static const char* verdictText(Verdict verdict)
    {
        switch (verdict) {
        case Verdict::Pass: return "pass";
        case Verdict::Warn: return "warn";
        case Verdict::Fail: return "fail";
        case Verdict::NoData: return "no data";
        case Verdict::Info: return "info";
        }
        return "";
    }
};
