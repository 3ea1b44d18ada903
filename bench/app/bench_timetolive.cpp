// Time to live: from the link opening that Apply starts (and the Connection
// button starts again) to the first touch painted, through the whole opening
// sequence against the simulated kit in real time: the transport opened, the
// bridge's job slots saved, the controller identified, the GUI registers
// read, the touch and self normalized jobs started, the first touch report
// and its paint. The kit's finger rests on the pad, so its first report is
// a touch.
//   bench_timetolive [runs]   (default 10; the first run is the one Apply starts)
// Prints the median of each step, from the start of the opening, beside the
// pauses the sequence prescribes. Runs headless (offscreen) unless
// QT_QPA_PLATFORM says otherwise; xvfb-run paints through a real X server.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "app/mainwindow.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "protocol/devicemodetraits.h"
#include "visual/touchview.h"

namespace {

QElapsedTimer clock_;

double nowMs()
{
    return clock_.nsecsElapsed() / 1e6;
}

// The steps of one opening, in ms from its start.
struct Run
{
    double start = -1;
    std::map<QString, double> steps;
    double firstTouch = -1;
    double painted = -1;
};

// The transaction log's lines that mark a step.
const std::vector<std::pair<QString, QString>> StepLines = {
    {QStringLiteral("Now communication port has been opened"), QStringLiteral("transport open")},
    {QStringLiteral("Succesful in reading all GUI registers"), QStringLiteral("slots saved, identified, GUI registers read")},
    {QStringLiteral("Start touch successful"), QStringLiteral("touch job started")},
    {QStringLiteral("Start self normalized successful"), QStringLiteral("self normalized job started")},
    {QString(), QStringLiteral("link open (coordinate query, pin configuration)")},
};

class PaintWatcher : public QObject
{
public:
    Run* run = nullptr;
    TouchView* view = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (run && watched == view && event->type() == QEvent::Paint && run->firstTouch >= 0 && run->painted < 0) {
            // Marked once the paint (and the flush behind it) is done.
            Run* painting = run;
            QTimer::singleShot(0, this, [painting] {
                if (painting->painted < 0)
                    painting->painted = nowMs();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 10);
    // The utility's own setting: its debug log is off.
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.*.debug=false"));

    kitsim::kit().setFinger(kitsim::kit().xResolution() / 2, kitsim::kit().yResolution() / 2);
    clock_.start();

    std::vector<Run> results(static_cast<size_t>(runs), Run());
    Run* current = &results[0];
    PaintWatcher watcher;
    watcher.run = current;

    const auto connectWindow = [&](MainWindow* window) {
        QObject::connect(&window->linkController(), &LinkController::transactionMessageSignal, window,
                         [&](const QString& line) {
                             if (line == QLatin1String("Found communication port closed, now opening")) {
                                 current->start = nowMs();
                                 return;
                             }
                             for (const auto& step : StepLines) {
                                 if (!step.first.isEmpty() && line == step.first && current->start >= 0)
                                     current->steps[step.second] = nowMs() - current->start;
                             }
                         });
        QObject::connect(&window->linkController(), &LinkController::stateChangedSignal, window,
                         [&](LinkController::State state) {
                             if (state == LinkController::State::Open && current->start >= 0)
                                 current->steps[QStringLiteral("link open (coordinate query, pin configuration)")] =
                                     nowMs() - current->start;
                         });
        QObject::connect(&window->applicationInterface(), &ApplicationInterface::touchDataSignal, window,
                         [&](const QByteArray& touch) {
                             if (current->start >= 0 && current->firstTouch < 0 && !touch.isEmpty() && (touch.at(0) & 0x01))
                                 current->firstTouch = nowMs();
                         });
    };

    // Apply: the chooser answers at once, as the dialog's Apply does; the
    // window then opens the link before it is shown, as main() does.
    MainWindow window(
        [&](QWidget* parent) {
            connectWindow(static_cast<MainWindow*>(parent));
            InterfaceSelection::LinkChoice choice;
            choice.linkKind = ApplicationInterface::UsbBridgeLink;
            return choice;
        },
        &application);
    watcher.view = window.findChild<TouchView*>();
    if (!watcher.view || !window.applicationInterface().isConnected()) {
        std::fprintf(stderr, "bench_timetolive: the simulated kit did not open\n");
        return 1;
    }
    watcher.view->installEventFilter(&watcher);
    window.show();

    QAction* connection = window.findChild<QAction*>(QStringLiteral("actionConnection"));
    for (int i = 0; i < runs; ++i) {
        current = &results[size_t(i)];
        watcher.run = current;
        if (i > 0) {
            connection->trigger(); // closes
            waitFor([] { return false; }, 200);
            connection->trigger(); // opens
        }
        if (!waitFor([&] { return current->painted >= 0; }, 5000)) {
            std::fprintf(stderr, "bench_timetolive: run %d painted no touch within 5 s\n", i + 1);
            return 1;
        }
    }

    const DeviceModeTraits& traits = DeviceModeTraits::of(window.applicationInterface().deviceMode());
    std::printf("time to live: %d openings against the simulated kit (device mode %d), ms from the start of the "
                "opening: Apply's (the window is shown after it, as main() does), and the median of the Connection "
                "button's\n",
                runs, window.applicationInterface().deviceMode());
    const auto row = [&](const char* name, const std::function<double(const Run&)>& value) {
        std::vector<double> reopened;
        for (size_t i = 1; i < results.size(); ++i)
            reopened.push_back(value(results[i]));
        std::printf("  %-48s %7.1f %7.1f\n", name, value(results[0]), median(reopened));
    };
    std::printf("  %-48s %7s %7s\n", "", "Apply", "again");
    for (const auto& step : StepLines) {
        row(qPrintable(step.second), [&](const Run& run) {
            auto found = run.steps.find(step.second);
            return found != run.steps.end() ? found->second : -1.0;
        });
    }
    row("first touch report", [](const Run& run) { return run.firstTouch - run.start; });
    row("first touch painted", [](const Run& run) { return run.painted - run.start; });
    // Nothing in the opening waits on purpose: the bridge's settle time
    // (3000 ms) is for a bridge that arrives by hot-plug, not for Apply.
    // The first touch frame is due one touch job period after the start.
    const double beyond = results[0].painted - results[0].start;
    std::printf("prescribed pauses: 0 ms (touch job period %d ms); Apply's opening beyond them: %.1f ms (target at "
                "most 100 ms)\n",
                int(traits.touchJob.period), beyond);
    return 0;
}
