#include "app/transactionwindow.h"

#include "ui_transactionwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QStandardPaths>
#include <QStringList>
#include <QTime>

#include <utility>
#include "protocol/wholefilewriter.h"

namespace {

QString droppedText(quint64 count)
{
    return QStringLiteral("[%1 older lines dropped]").arg(count);
}

constexpr int KindRole = Qt::UserRole + 1;

// Lines that say something went wrong, whoever wrote them: a failed command
// ("Unknown status of ...", "Communication error", "... failed"), a missing
// bridge, a file that was not written. Shown in red, so that they stand out
// of a flood of gesture lines.
bool isErrorLine(const QString &message)
{
    static const char *const markers[] = {"error", "unknown status", "failed", "unable", "not saved", "cannot",
                                          "could not", "timed out", "no usb/i2c bridge found", "not written"};
    for (const char *marker : markers)
        if (message.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

TransactionWindow::TransactionWindow(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TransactionWindow)
{
    ui->setupUi(this);
    // A long line is cut at the list's edge; its tool tip holds all of it.
    ui->transactionWindowListWidget->setTextElideMode(Qt::ElideRight);
    // Every line is one line high. Without saying so, each new line and
    // scroll to the bottom measures every line kept, which a gesture flood
    // turns into most of the GUI thread's time.
    ui->transactionWindowListWidget->setUniformItemSizes(true);
    scrollTimer.setSingleShot(true);
    connect(&scrollTimer, &QTimer::timeout, this, [this] {
        sinceScroll.start();
        ui->transactionWindowListWidget->scrollToBottom();
    });
    connect(ui->saveLogButton, &QToolButton::clicked, this, &TransactionWindow::saveLogAs);
    filterBox = new QComboBox(ui->transactionWindowBodyFrame);
    filterBox->setObjectName(QStringLiteral("transactionFilterComboBox"));
    filterBox->addItem(QStringLiteral("All lines"));
    filterBox->addItem(QStringLiteral("Commands and errors"));
    filterBox->setToolTip(QStringLiteral("Commands and errors: the gesture lines are hidden (and kept)"));
    ui->transactionWindowBodyGridLayout->addWidget(filterBox, 2, 0, 1, 5);
    connect(filterBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { setFilter(Filter(index)); });
    ui->saveLogButton->setShortcut(QKeySequence::Save);
    if (!ui->saveLogButton->shortcut().isEmpty())
        ui->saveLogButton->setToolTip(QStringLiteral("%1 (%2)").arg(
            ui->saveLogButton->toolTip(), ui->saveLogButton->shortcut().toString(QKeySequence::NativeText)));
}

TransactionWindow::~TransactionWindow()
{
    delete ui;
}

void TransactionWindow::addMessageSlot(QString message)
{
    const Kind kind = isErrorLine(message) ? Kind::Error : Kind::Plain;
    addLine(std::move(message), kind, QString());
}

void TransactionWindow::addGestureMessageSlot(QString message, QString gestureName)
{
    addLine(std::move(message), Kind::Gesture, gestureName);
}

void TransactionWindow::setFilter(Filter filter)
{
    if (filterBox->currentIndex() != int(filter)) {
        filterBox->setCurrentIndex(int(filter)); // comes back here
        return;
    }
    QListWidget *list = ui->transactionWindowListWidget;
    for (int row = 0; row < list->count(); ++row)
        list->setRowHidden(row, hides(Kind(list->item(row)->data(KindRole).toInt())));
    scrollTimer.start(0);
}

bool TransactionWindow::hides(Kind kind) const
{
    return kind == Kind::Gesture && filterBox->currentIndex() == int(Filter::CommandsAndErrors);
}

// toolTip: what the line's tool tip adds to the line (a gesture's name).
void TransactionWindow::addLine(QString message, Kind kind, const QString &toolTip)
{
    if (ui->timeOfDayButton->isChecked())
        message = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + message;
    auto *item = new QListWidgetItem(message);
    // The same shared string: no copy per line.
    item->setToolTip(toolTip.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, toolTip));
    if (kind != Kind::Plain)
        item->setData(KindRole, int(kind));
    if (kind == Kind::Error)
        item->setForeground(QColor(192, 0, 0));
    QListWidget *list = ui->transactionWindowListWidget;
    list->addItem(item);
    if (hides(kind))
        list->setRowHidden(list->count() - 1, true);
    if (ui->transactionWindowListWidget->count() - (dropped > 0 ? 1 : 0) > MaxLines)
        dropOldestLines();
    // Lines that come in one burst (a panel writing its registers) share
    // one scroll when the event loop comes round; a flood that goes on is
    // followed every ScrollEveryMs.
    if (!scrollTimer.isActive()) {
        const qint64 since = sinceScroll.isValid() ? sinceScroll.elapsed() : qint64(ScrollEveryMs);
        scrollTimer.start(int(qMax<qint64>(0, ScrollEveryMs - since)));
    }
}

void TransactionWindow::dropOldestLines()
{
    QListWidget *list = ui->transactionWindowListWidget;
    const bool hasMarker = dropped > 0;
    const int first = hasMarker ? 1 : 0;
    const int lineCount = list->count() - first;
    const int toDrop = lineCount - (MaxLines - DropBatch);
    list->model()->removeRows(first, toDrop);
    dropped += quint64(toDrop);
    if (!hasMarker) {
        auto *marker = new QListWidgetItem;
        QFont font = marker->font();
        font.setItalic(true);
        marker->setFont(font);
        marker->setForeground(Qt::darkGray);
        list->insertItem(0, marker);
    }
    list->item(0)->setText(droppedText(dropped));
    list->item(0)->setToolTip(list->item(0)->text());
}

QStringList TransactionWindow::lines() const
{
    const QListWidget *list = ui->transactionWindowListWidget;
    QStringList result;
    result.reserve(list->count());
    for (int row = 0; row < list->count(); ++row)
        result.append(list->item(row)->text());
    return result;
}

bool TransactionWindow::saveLog(const QString &filePath, QString *reason)
{
    QByteArray text;
    for (const QString &line : lines()) {
        text += line.toUtf8();
        text += '\n';
    }
    QString why;
    const bool saved = WholeFileWriter::write(filePath, text, why, true);
    if (reason)
        *reason = why;
    return saved;
}

void TransactionWindow::saveLogAs()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A fresh account may not have that folder yet.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(
        QStringLiteral("padscope-log-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Log…"), suggested,
                                                      QStringLiteral("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString reason;
    if (saveLog(path, &reason))
        addMessageSlot(QStringLiteral("Log saved to %1").arg(QDir::toNativeSeparators(path)));
    else
        addMessageSlot(QStringLiteral("Log not saved: %1 cannot be written: %2")
                           .arg(QDir::toNativeSeparators(path), reason));
}

void TransactionWindow::on_copyListTestPushButton_clicked()
{
    QListWidget *list = ui->transactionWindowListWidget;
    // The log is never selectable by the user; selection is switched on only
    // for the moment of the copy.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->selectAll();

    QStringList lines;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        if (item->isSelected())
            lines.append(item->text());
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')), QClipboard::Clipboard);

    list->clearSelection();
    list->setSelectionMode(QAbstractItemView::NoSelection);
}

void TransactionWindow::on_clearListTextPushButton_clicked()
{
    ui->transactionWindowListWidget->clear();
    dropped = 0;
}
