/*
 * Holds the table of named limits and classification settings, builds its defaults, and merges
 * overrides read from JSON. The analysis reads entries by key through value() and entry(). load()
 * reads a file and passes its object to apply(), which changes the table only when every key in it
 * is valid. toJson() writes each entry in the form apply() reads, so its output can be loaded back
 * as overrides; the unit and meaning it adds are ignored on reading.
 */
#include "quality/qualitylimits.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Names of the test sets that default entries cite in their source text.
const char* const Ptp = "precision-touchpad validation";
const char* const ChromeOs = "ChromeOS touch firmware tests";

}

QualityLimits::QualityLimits()
{
    // Appends one entry. The order of these calls is the order of entries(), and so of the limits
    // table in the HTML report.
    const auto add = [this](const char* key, double limit, double warn, const char* unit, const char* meaning,
                            const QString& source) {
        list.append({QString::fromLatin1(key), limit, warn, QString::fromLatin1(unit), QString::fromLatin1(meaning),
                      source});
    };
    // Source text for the entries that both test sets share.
    const QString both = QStringLiteral("%1 (stationary jitter); %2 (stationary_finger)").arg(QLatin1String(Ptp), QLatin1String(ChromeOs));
    // Limits.
    add("jitterMm", 0.5, 1.0, "mm", "widest distance between two points of a resting finger", both);
    add("linearityMm", 0.5, -1, "mm", "largest residual from the straight line fitted to a stroke",
        QStringLiteral("%1 (linearity); %2 give 0.8 mm").arg(QLatin1String(Ptp), QLatin1String(ChromeOs)));
    add("reversedSteps", 0, -1, "steps", "steps against the stroke's direction",
        QStringLiteral("%1; %2 (NoReversedMotion)").arg(QLatin1String(Ptp), QLatin1String(ChromeOs)));
    add("stepMm", 0.5, -1, "mm", "largest step between two reports of a slow stroke",
        QStringLiteral("%1 (input resolution)").arg(QLatin1String(Ptp)));
    add("gapRatio", 1.8, -1, "", "largest step over the median step of a slow stroke",
        QStringLiteral("%1 (NoGap)").arg(QLatin1String(ChromeOs)));
    add("reportRateOneHz", 125, -1, "Hz", "reports per second of one moving finger",
        QStringLiteral("%1 (report rate)").arg(QLatin1String(Ptp)));
    add("reportRateTwoHz", 100, -1, "Hz", "reports per second while two fingers are down",
        QStringLiteral("%1 (report rate)").arg(QLatin1String(Ptp)));
    add("edgeShortfallPct", 1, -1, "%", "how far short of an edge a stroke off it ends, of the axis range",
        QStringLiteral("%1 (range)").arg(QLatin1String(ChromeOs)));
    add("mergeMm", 12, -1, "mm", "largest centre distance at which two fingers may merge into one",
        QStringLiteral("%1 (two-finger converge and diverge)").arg(QLatin1String(ChromeOs)));
    add("ghostTouches", 0, -1, "touches", "touch-downs while nobody touches", QStringLiteral("no-touch test"));
    // How strokes are told apart and trimmed.
    const QString ours = QStringLiteral("padscope");
    add("settleMs", 500, -1, "ms", "a resting finger's points count from this long after its touch-down", both);
    add("liftMarginMs", 200, -1, "ms", "and up to this long before its lift", both);
    add("stationaryMm", 3, -1, "mm", "a finger whose counted points stay within this is resting", ours);
    add("movingMm", 10, -1, "mm", "a stroke whose ends are this far apart is a moving stroke", ours);
    add("trimPct", 10, -1, "%", "reports left out at each end of a stroke for its line fit",
        QStringLiteral("%1 (linearity)").arg(QLatin1String(Ptp)));
    add("slowMmPerS", 50, -1, "mm/s", "a stroke at or below this median speed is slow", ours);
    add("reversedToleranceMm", 0, -1, "mm", "a step back by no more than this is not reversed", ours);
    add("mergeWatchMm", 30, -1, "mm", "one of two fingers lifting closer than this to the other, which stays, is a merge",
        ours);
    add("ghostMs", 60, -1, "ms", "a touch shorter than this is a ghost touch (no finger taps that briefly)", ours);
}

// Gives 0 for an unknown key, so a misspelt key in the analysis reads as a zero setting instead of
// failing.
double QualityLimits::value(const QString& key) const
{
    const Entry* e = entry(key);
    return e ? e->limit : 0.0;
}

// Linear search that returns a pointer into list, or null for an unknown key.
const QualityLimits::Entry* QualityLimits::entry(const QString& key) const
{
    for (const Entry& e : list)
        if (e.key == key)
            return &e;
    return nullptr;
}

bool QualityLimits::load(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The message tells a parse error apart from valid JSON that is not an object.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        error = QStringLiteral("%1: not a JSON object of limits (%2)")
                    .arg(path, parseError.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                             : parseError.errorString());
        return false;
    }
    return apply(document.object(), path, error);
}

bool QualityLimits::apply(const QJsonObject& overrides, const QString& origin, QString& error)
{
    // Checked whole before any entry changes: a file with one bad entry
    // changes nothing.
    QVector<Entry> changed = list;
    // Each key must name an existing entry. The first unknown key stops the whole apply and leaves
    // list unchanged.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        Entry* target = nullptr;
        for (Entry& e : changed)
            if (e.key == it.key())
                target = &e;
        if (!target) {
            error = QStringLiteral("%1: unknown limit '%2'").arg(origin, it.key());
            return false;
        }
        const QJsonValue v = it.value();
        // A bare number sets only the limit and the source; warn keeps its current value.
        if (v.isDouble()) {
            target->limit = v.toDouble();
            target->source = origin;
            continue;
        }
        const QJsonObject o = v.toObject();
        // Anything other than a number or an object, such as a string or an array, fails here. So
        // does an object whose limit or warn is not a number; other members such as unit and
        // meaning are not checked.
        const bool numbers = v.isObject() && (!o.contains(QLatin1String("limit")) || o.value(QLatin1String("limit")).isDouble())
            && (!o.contains(QLatin1String("warn")) || o.value(QLatin1String("warn")).isDouble());
        if (!numbers) {
            error = QStringLiteral("%1: '%2' needs a number or an object with a number \"limit\"").arg(origin, it.key());
            return false;
        }
        if (o.contains(QLatin1String("limit")))
            target->limit = o.value(QLatin1String("limit")).toDouble();
        if (o.contains(QLatin1String("warn")))
            target->warn = o.value(QLatin1String("warn")).toDouble();
        // A missing or non-string source falls back to origin.
        target->source = o.value(QLatin1String("source")).toString(origin);
    }
    // Reached only when every override was accepted.
    list = changed;
    return true;
}

QJsonObject QualityLimits::toJson() const
{
    QJsonObject object;
    for (const Entry& e : list) {
        QJsonObject o{{QStringLiteral("limit"), e.limit},
                      {QStringLiteral("unit"), e.unit},
                      {QStringLiteral("meaning"), e.meaning},
                      {QStringLiteral("source"), e.source}};
        // warn is written only when set, matching the rule that a value below 0 means none.
        if (e.warn >= 0)
            o.insert(QStringLiteral("warn"), e.warn);
        object.insert(e.key, o);
    }
    return object;
}
