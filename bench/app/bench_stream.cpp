// The demo's window and simulated kit with the touch job at 1 kHz, measured
// from inside:
//   bench_stream latency [seconds] [record]
//     from the moment the finger moves to the paint of the touch view that
//     shows it, every 50 ms: median and 99th percentile. The kit samples the
//     finger at its next 1 ms job, so each figure is an upper bound by 1 ms.
//   bench_stream soak [seconds]
//     resident memory at 1 minute and at the end, touch packets received
//     against the kit's job rate, and packets dropped below the queue bound.
// Run under a display (xvfb-run) so that the window really paints.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "kitsim/kit/kit.h"
#include "visual/touchview.h"

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Watches the paints of the touch view and notes when the finger it waits
// for is first drawn.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(TouchView* view)
        : view(view)
    {
        view->installEventFilter(this);
    }

    // Only X is compared: device mode 1 counts Y from the other edge.
    void expect(const QPoint& point)
    {
        expected = point;
        waiting = true;
        moved.start();
    }

    std::vector<double> latenciesMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view && event->type() == QEvent::Paint && waiting && !view->fingerOnePoints().isEmpty()
            && view->fingerOnePoints().first().x() == expected.x()) {
            waiting = false;
            latenciesMs.push_back(double(moved.nsecsElapsed()) / 1e6);
        }
        return false;
    }

private:
    TouchView* view;
    QPoint expected;
    bool waiting = false;
    QElapsedTimer moved;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("latency");
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : (mode == QLatin1String("soak") ? 600 : 60);
    const bool record = argc > 3 && QByteArray(argv[3]) == "record";

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<InterfaceSelection*>(QApplication::activeModalWidget())) {
            dialog->findChild<QRadioButton*>("USBRadio")->setChecked(true);
            dialog->findChild<QPushButton*>("ApplyBut")->click();
        }
    });
    answerer.start(10);
    MainWindow window(InterfaceSelection::modalChooser(home.filePath("conf.ini")), &application);
    answerer.stop();
    if (!window.applicationInterface().isConnected()) {
        std::fprintf(stderr, "bench_stream: the simulated kit did not open\n");
        return 1;
    }
    window.findChild<QAction*>("actionConfigure_Touch")->trigger();
    window.show();
    if (record)
        window.findChild<QAction*>("actionRecord_Data")->trigger();

    kitsim::kit().setFingerMotion(kitsim::FingerMotion::Manual);
    kitsim::kit().setFinger(100, 100);
    // A job's control byte is its period in milliseconds on the simulated bridge.
    kitsim::kit().setConfigMemory(0x20, QByteArray(1, char(1)));

    quint64 touches = 0;
    QObject::connect(&window.applicationInterface(), &ApplicationInterface::touchDataSignal,
                     [&touches] { ++touches; });
    QElapsedTimer running;
    running.start();

    auto* view = window.findChild<TouchView*>();
    PaintWatcher watcher(view);
    QTimer mover;
    int step = 0;
    if (mode == QLatin1String("latency")) {
        QObject::connect(&mover, &QTimer::timeout, [&] {
            // A new position each time, so that its first paint is unambiguous.
            const QPoint point(200 + (step * 37) % 500, 150 + (step * 53) % 300);
            ++step;
            kitsim::kit().setFinger(point.x(), point.y());
            watcher.expect(point);
        });
        mover.start(50);
    }

    long rssAtMinute = -1;
    QTimer minute;
    minute.setSingleShot(true);
    QObject::connect(&minute, &QTimer::timeout, [&] { rssAtMinute = residentKiB(); });
    minute.start(60 * 1000);

    QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
    application.exec();

    const double elapsed = double(running.elapsed()) / 1000.0;
    if (mode == QLatin1String("latency")) {
        std::printf("touch latency, finger move to paint, 1 kHz touch job%s, %.0f s: %zu samples\n",
                    record ? ", recording" : "", elapsed, watcher.latenciesMs.size());
        std::printf("  median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, max %.2f ms\n",
                    percentile(watcher.latenciesMs, 0.5), percentile(watcher.latenciesMs, 0.9),
                    percentile(watcher.latenciesMs, 0.99), percentile(watcher.latenciesMs, 1.0));
    } else {
        const long rssAtEnd = residentKiB();
        std::printf("soak, 1 kHz touch job, %.0f s\n", elapsed);
        std::printf("  resident memory: %ld KiB at 1 min, %ld KiB at the end (%+.1f %%)\n", rssAtMinute, rssAtEnd,
                    rssAtMinute > 0 ? 100.0 * double(rssAtEnd - rssAtMinute) / double(rssAtMinute) : 0.0);
        std::printf("  touch packets received: %llu (%.0f per second); dropped below the queue bound: %llu\n",
                    static_cast<unsigned long long>(touches), double(touches) / elapsed,
                    static_cast<unsigned long long>(window.applicationInterface().droppedPackets()));
    }
    return 0;
}
