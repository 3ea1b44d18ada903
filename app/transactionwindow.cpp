#include "app/transactionwindow.h"

#include "ui_transactionwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QStringList>

TransactionWindow::TransactionWindow(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TransactionWindow)
{
    ui->setupUi(this);
}

TransactionWindow::~TransactionWindow()
{
    delete ui;
}

void TransactionWindow::addMessageSlot(QString message)
{
    ui->transactionWindowListWidget->addItem(message);
    ui->transactionWindowListWidget->scrollToBottom();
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
}
