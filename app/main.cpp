#include <QApplication>
#include <QLoggingCategory>
#include <QScreen>

#include "app/mainwindow.h"
#include "app/replaycontrol.h"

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
    ReplayControl replay(window, InterfaceSelection::modalChooser());
    // A small screen, or a large scale, gets the window at the screen's size
    // rather than reaching beyond it: the panels shrink, the settings scroll.
    if (QScreen* screen = window.screen())
        window.resize(window.size().boundedTo(screen->availableSize()));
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
