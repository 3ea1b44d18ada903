#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class CustomGestureFile;

// What the controller's gesture IDs mean and which picture shows each one.
// Firmwares of device modes 0 and 7 speak table A, those of modes 1, 4, 5 and
// 6 table B; other modes have no gesture pictures. The two tables and the
// rules for the IDs of table B that are not listed (custom gestures, palm,
// single and two-finger taps with their count) live here and nowhere else.
class GestureTable
{
public:
    enum class Table { None, A, B };

    enum class Number {
        None,
        SignedValue,   // the gesture value as a signed byte (pinch, zoom)
        LowNibble      // ID & 0x0F, the tap count
    };

    struct Entry
    {
        quint8 id;
        const char *name;
        const char *picture; // resource path, or nullptr for no picture
        Number number;
    };

    // What one gesture packet shows.
    struct Result
    {
        QString name;
        // Drawn in order, each scaled to the whole view: resource paths, or a
        // custom picture's file path.
        QStringList pictures;
        bool hasNumber = false;
        int number = 0;
        // Table B ID that neither table nor rule knows (custom ones included).
        bool unique = false;
    };

    static Table tableForDeviceMode(int deviceMode);
    static const QVector<Entry> &entries(Table table);
    // Listed entry of the table, or nullptr.
    static const Entry *find(Table table, quint8 id);

    static Result lookup(int deviceMode, quint8 id, quint8 value, const CustomGestureFile *custom);

    // Every picture the tables and rules can name, each once.
    static QStringList allPictures();
};
