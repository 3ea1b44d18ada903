#include <QApplication>

#include "app/mainwindow.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    MainWindow window(nullptr, &application);
    window.show();
    return application.exec();
}
