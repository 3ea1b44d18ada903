#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarvex Padscope Utility"));
    window.resize(1000, 620);
    window.show();
    return application.exec();
}
