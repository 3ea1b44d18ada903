// The transaction window under a gesture flood: a shown window gets lines
// one by one, as the gesture window adds them per wheel step.
//   bench_transactionlog [lines] [burst]
// Each line arrives in an event of its own (as the gesture window's do, each
// one painted), or with burst all in one go. Prints, per block of 5,000
// lines, the time per line and the lines the list holds, so that both the
// cost and the bound can be read off.

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include <cstdio>

#include "app/transactionwindow.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const bool burst = argc > 2 && QByteArray(argv[2]) == "burst";

    TransactionWindow window;
    window.resize(225, 333);
    window.show();
    QApplication::processEvents();
    auto* list = window.findChild<QListWidget*>(QStringLiteral("transactionWindowListWidget"));

    std::printf("lines added   us/line   lines held\n");
    QElapsedTimer block;
    block.start();
    for (int i = 1; i <= lines; ++i) {
        window.addMessageSlot(QStringLiteral("Found gesture: 0x%1 wheel step %2").arg(0x92, 0, 16).arg(i));
        if (!burst)
            QApplication::processEvents();
        if (i % 5000 == 0) {
            QApplication::processEvents();
            std::printf("%11d   %7.1f   %10d\n", i, block.nsecsElapsed() / 1000.0 / 5000, list->count());
            block.restart();
        }
    }
    return 0;
}
