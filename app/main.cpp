#include <QApplication>
#include <QLoggingCategory>

#include "app/mainwindow.h"

int main(int argc, char* argv[])
{
    // The debug log of every subsystem (padscope.link, padscope.protocol,
    // ...) is off: it costs the live stream and says nothing to a user.
    // QT_LOGGING_RULES overrides this, e.g. "padscope.*.debug=true".
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.*.debug=false"));
    QApplication application(argc, argv);
    // Wayland compositors find the window's icon and name through the
    // installed desktop entry (packaging/padscope.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("padscope"));
    MainWindow window(InterfaceSelection::modalChooser(), &application);
    window.show();
    return application.exec();
}
