#pragma once

#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QListWidgetItem;

namespace Ui {
class TransactionWindow;
}

// The user-visible log: one line per outcome that a panel reports about what
// it sent to the controller, oldest first, with copy-all, clear and save
// buttons. A gesture flood adds a line per wheel step all day long, so the
// log keeps only the newest lines; a marker line at the top says how many
// older ones were dropped.
class TransactionWindow : public QWidget
{
    Q_OBJECT

public:
    // At most this many message lines are kept (the marker comes on top).
    static constexpr int MaxLines = 5000;
    // Once full, this many of the oldest lines go at once, so that a flood
    // does not pay for a removal at the top of the list on every line.
    static constexpr int DropBatch = 500;
    // The list follows its newest line at most this often: each scroll
    // paints every line in view again, and a flood of gestures would do that
    // at the display's rate while the log is left open.
    static constexpr int ScrollEveryMs = 200;

    explicit TransactionWindow(QWidget *parent = nullptr);
    ~TransactionWindow() override;

    // Every line shown, the marker included, oldest first.
    QStringList lines() const;
    quint64 droppedLines() const { return dropped; }
    // Writes lines() as UTF-8 text, one per line; false, with the system's
    // reason, when the file cannot be written (an older file stays whole).
    bool saveLog(const QString &filePath, QString *reason = nullptr);

    // What the filter below the list shows.
    enum class Filter { AllLines, CommandsAndErrors };
    void setFilter(Filter filter);

public slots:
    void addMessageSlot(QString message);
    // A gesture the controller reported: the line as given, the gesture's
    // name in its tool tip; the filter can hide these lines.
    void addGestureMessageSlot(QString message, QString gestureName);
    // Asks for a file name and saves the log there.
    void saveLogAs();

private slots:
    void on_copyListTestPushButton_clicked();
    void on_clearListTextPushButton_clicked();

private:
    enum class Kind { Plain, Gesture, Error };
    void addLine(QString message, Kind kind, const QString &toolTip);
    bool hides(Kind kind) const;
    void dropOldestLines();

    QComboBox *filterBox;
    quint64 dropped = 0;
    QTimer scrollTimer;
    QElapsedTimer sinceScroll;
    Ui::TransactionWindow *ui;
};
