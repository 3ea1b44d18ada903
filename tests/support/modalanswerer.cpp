/*
 * Polls every 5 ms for the active modal widget and answers it by its type; other modal widgets are
 * left open. What is answered accumulates in the public lists that the test reads afterwards.
 */
#include "tests/support/modalanswerer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/interfaceselection.h"
#include "app/profilecomparisondialog.h"

ModalAnswerer::ModalAnswerer(InterfaceChoice choice)
    : choice(choice)
{
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::answer);
    timer.start(5);
}

void ModalAnswerer::answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto* dialog = qobject_cast<InterfaceSelection*>(modal)) {
        // Rejecting closes the start-up dialog with no interface chosen.
        if (choice == InterfaceChoice::Nothing) {
            dialog->reject();
            return;
        }
        dialog->findChild<QRadioButton*>("USBRadio")->setChecked(true);
        dialog->findChild<QPushButton*>("ApplyBut")->click();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box is logged and its hold timer started only the first time it is seen; later ticks
        // only check the elapsed time.
        if (box != current) {
            current = box;
            shown.start();
            messageBoxTexts << box->windowTitle() + ": " + box->text();
        }
        if (shown.elapsed() >= holdBoxesMs) {
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                // With several matching buttons the last one wins; with clickButton empty nothing
                // matches and the box gets done with Ok.
                if (!clickButton.isEmpty() && button->text().remove(QLatin1Char('&')) == clickButton)
                    chosen = button;
            }
            if (chosen)
                chosen->click();
            else
                box->done(QMessageBox::Ok);
            // The next box may be built where this one was: it is a new box.
            current = nullptr;
        }
    } else if (auto* comparison = qobject_cast<ProfileComparisonDialog*>(modal)) {
        profileDifferences << comparison->differingRows();
        comparison->accept();
    }
}
