/*
 * Builds a read-only table that sets a profile beside a snapshot of the controller's registers,
 * one row per profile parameter, and tints and bolds every row whose two values disagree. The
 * number of such rows, kept in differing, decides the summary text and, when loading, whether a
 * write button is offered. The caller reads that count through differingRows() and learns the
 * user's choice from the dialog's accept or reject result.
 */
#include "app/profilecomparisondialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ProfileComparisonDialog::ProfileComparisonDialog(const ParameterProfile& profile,
                                                 const QMap<quint8, quint8>& controller, Purpose purpose,
                                                 const QString& fileName, QWidget* parent)
    : QDialog(parent)
{
    // Compare and Load share the whole layout and differ only in the title and the buttons built
    // further down.
    setWindowTitle(purpose == Purpose::Load ? QStringLiteral("Load Profile") : QStringLiteral("Compare With Controller"));
    auto* layout = new QVBoxLayout(this);

    // The row count is fixed from the profile up front, so every row index in the loop below
    // already exists when setItem fills it.
    table = new QTableWidget(profile.parameters.size(), 4, this);
    table->setObjectName(QStringLiteral("profileTableWidget"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter"), QStringLiteral("Address"), QStringLiteral("Profile"), QStringLiteral("Controller")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    const QColor differs(255, 200, 200);
    for (int row = 0; row < profile.parameters.size(); ++row) {
        const ParameterProfile::Parameter& parameter = profile.parameters.at(row);
        // The controller's value is derived from the register map passed in, not read afresh, so
        // the table shows the controller as the caller last read it.
        const int current = ParameterProfile::valueOf(parameter, controller);
        const bool different = current != parameter.value;
        differing += different ? 1 : 0;
        // The address is padded to two hex digits, so address 5 shows as 0x05 and address 0x1a as
        // 0x1a.
        const QStringList cells = {parameter.name, QStringLiteral("0x%1").arg(parameter.address, 2, 16, QLatin1Char('0')),
                                   QString::number(parameter.value), QString::number(current)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            // All four cells of a differing row are marked, so the row stands out whichever column
            // the eye is on.
            if (different) {
                item->setBackground(differs);
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            table->setItem(row, column, item);
        }
    }
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->resizeColumnsToContents();

    auto* summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("profileSummaryLabel"));
    summary->setWordWrap(true);
    // Only the file's own name, without its folder, goes into the summary.
    const QString name = QFileInfo(fileName).fileName();
    if (differing == 0)
        summary->setText(QStringLiteral("The controller holds every parameter of %1.").arg(name));
    else
        summary->setText(QStringLiteral("%1 of %2 parameters differ from %3.")
                             .arg(differing)
                             .arg(profile.parameters.size())
                             .arg(name));
    layout->addWidget(summary);
    layout->addWidget(table);

    auto* buttons = new QDialogButtonBox(this);
    // Only a load that has something to write gets an accepting button. A load whose values all
    // match ends like a compare with a single Close button, and Close and Cancel both reject the
    // dialog.
    if (purpose == Purpose::Load && differing > 0) {
        QPushButton* write = buttons->addButton(QStringLiteral("Write Differing Parameters"),
                                                QDialogButtonBox::AcceptRole);
        write->setObjectName(QStringLiteral("writeDifferencesPushButton"));
        buttons->addButton(QDialogButtonBox::Cancel);
    } else {
        buttons->addButton(QDialogButtonBox::Close);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 520);
}
