#pragma once
// Answers the modal dialogs of the real window while a test runs it.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QMessageBox;

enum class InterfaceChoice { UsbBridge, Nothing };

// Every modal dialog that opens while it lives is answered from the event
// loop the dialog runs: the start-up interface dialog with the USB/I2C bridge
// (or closed, when the test chooses no interface), each message box with OK
// once it has been shown for holdBoxesMs (its title and text kept), the
// profile comparison accepted (its number of differing rows kept). A box
// with a button whose text (without its & mnemonic) is clickButton gets
// that button clicked instead of OK.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(InterfaceChoice choice = InterfaceChoice::UsbBridge);

    QStringList messageBoxTexts;
    QList<int> profileDifferences;
    int holdBoxesMs = 0;
    QString clickButton;

private:
    void answer();

    InterfaceChoice choice;
    QTimer timer;
    QMessageBox* current = nullptr;
    QElapsedTimer shown;
};
