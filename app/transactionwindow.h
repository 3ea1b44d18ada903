#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class TransactionWindow;
}

// The user-visible log: one line per outcome that a panel reports about what
// it sent to the controller, oldest first, with copy-all and clear buttons.
class TransactionWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionWindow(QWidget *parent = nullptr);
    ~TransactionWindow() override;

public slots:
    void addMessageSlot(QString message);

private slots:
    void on_copyListTestPushButton_clicked();
    void on_clearListTextPushButton_clicked();

private:
    Ui::TransactionWindow *ui;
};
