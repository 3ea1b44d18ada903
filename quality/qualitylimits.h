#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The limits the quality analysis judges by, and the settings it classifies
// strokes with. Every entry has a default with the published test it comes
// from; a JSON file overrides any of them:
//
//   { "jitterMm": 0.8,
//     "linearityMm": { "limit": 0.8, "source": "our line tester" } }
//
// A bare number replaces the limit (its source becomes the file); an object
// may give "limit", "warn" and "source". Keys the analysis does not know are
// refused, so that a misspelt limit is not silently the default.
class QualityLimits
{
public:
    struct Entry
    {
        QString key;
        double limit = 0.0;
        double warn = -1.0; // a band between limit and warn is a warning; < 0: none
        QString unit;
        QString meaning;
        QString source;
    };

    // The defaults.
    QualityLimits();

    // Applies the overrides of a JSON file; false with the reason when the
    // file cannot be read, is not a JSON object, or names an unknown key or a
    // value that is not a number.
    bool load(const QString& path, QString& error);
    bool apply(const QJsonObject& overrides, const QString& origin, QString& error);

    double value(const QString& key) const;
    const Entry* entry(const QString& key) const;
    const QVector<Entry>& entries() const { return list; }

    // Every entry as the file form (limit, warn, unit, meaning, source), which
    // is also the defaults file a user starts an override from.
    QJsonObject toJson() const;

private:
    QVector<Entry> list;
};
