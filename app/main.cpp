#include <QApplication>

#include "app/mainwindow.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Wayland compositors find the window's icon and name through the
    // installed desktop entry (packaging/padscope.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("padscope"));
    MainWindow window(InterfaceSelection::modalChooser(), &application);
    window.show();
    return application.exec();
}
