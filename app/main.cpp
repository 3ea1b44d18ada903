#include <QApplication>

#include "app/mainwindow.h"
#include "app/replaycontrol.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Wayland compositors find the window's icon and name through the
    // installed desktop entry (packaging/padscope.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("padscope"));
    MainWindow window(InterfaceSelection::modalChooser(), &application);
    ReplayControl replay(window, InterfaceSelection::modalChooser());
    window.show();
    // A recording named on the command line is replayed at once.
    for (const QString& argument : application.arguments().mid(1)) {
        if (argument.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            replay.open(argument);
            break;
        }
    }
    return application.exec();
}
