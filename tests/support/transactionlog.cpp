/*
 * Finds the log list by object name among all the window's descendants and copies each row's text
 * in order.
 */
#include "tests/support/transactionlog.h"

#include <QListWidget>

QStringList transactionLog(const QWidget& window)
{
    QStringList lines;
    auto* list = window.findChild<QListWidget*>(QStringLiteral("transactionWindowListWidget"));
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}
