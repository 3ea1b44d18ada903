#pragma once
// What the transaction window shows, as the user reads it.

#include <QStringList>

class QWidget;

// The lines of the transaction log list inside the window, oldest first;
// none when the window has no log.
QStringList transactionLog(const QWidget& window);
