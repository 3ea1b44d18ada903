// Hot-plug for the utility linked with the simulated kit: the kit's unplug
// and replug reach USBHotplug as the bridge leaving and arriving, on the GUI
// thread. F12 pulls out or plugs back the simulated bridge, so that a user of
// the demo can watch the utility follow (with several bridges on the desk,
// Shift+F12 the second, Ctrl+F12 the third and Ctrl+Shift+F12 the fourth); F11 steps the channel noise through
// 1.5, 3 and 0.5 counts, so that the signals (and what is measured from
// them) can be watched changing; F10 steps the finger from its demo routine
// to lifted to resting on each channel in turn, the two things a noise
// measurement asks of the user.

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

#include "kitsim/kit/kit.h"
#include "link/hotplugmonitor.h"
#include "link/usbhotplug.h"

namespace {

class KitHotplugMonitor : public QObject
{
public:
    explicit KitHotplugMonitor(USBHotplug* hotplug)
        : QObject(hotplug)
        , target(std::make_shared<USBHotplug*>(hotplug))
    {
        // The kit may be unplugged from any thread: the report is posted to
        // the application's thread, and dropped if this monitor is gone by then.
        std::weak_ptr<USBHotplug*> weak = target;
        for (int n = 1; n <= kitsim::bridgeCount(); ++n) {
            const int id = kitsim::kit(n).addPlugListener([weak](bool plugged) {
                QCoreApplication* application = QCoreApplication::instance();
                if (!application)
                    return;
                QMetaObject::invokeMethod(
                    application,
                    [weak, plugged] {
                        if (auto hotplug = weak.lock())
                            (*hotplug)->report(plugged, kitsim::Kit::VendorId, kitsim::Kit::ProductId);
                    },
                    Qt::QueuedConnection);
            });
            listenerIds.push_back({n, id});
        }
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(this);
    }

    ~KitHotplugMonitor() override
    {
        for (const auto& listener : listenerIds)
            kitsim::kit(listener.first).removePlugListener(listener.second);
        target.reset();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->isAutoRepeat())
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_F12: {
            const Qt::KeyboardModifiers modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
            const int number = modifiers == Qt::ShiftModifier                             ? 2
                : modifiers == Qt::ControlModifier                                         ? 3
                : modifiers == (Qt::ShiftModifier | Qt::ControlModifier)                   ? 4
                                                                                           : 1;
            if (number > kitsim::bridgeCount())
                return QObject::eventFilter(watched, event);
            kitsim::Kit& kit = kitsim::kit(number);
            if (kit.isPlugged())
                kit.unplug();
            else
                kit.replug();
            return true;
        }
        case Qt::Key_F11:
            stepNoise();
            return true;
        case Qt::Key_F10:
            stepFinger();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // 1.5 -> 3 -> 0.5 -> 1.5; any other width (set from the environment)
    // goes back to the default first.
    static void stepNoise()
    {
        const double now = kitsim::kit().signalNoise();
        const double next = qFuzzyCompare(now, 1.5) ? 3.0 : qFuzzyCompare(now, 3.0) ? 0.5 : 1.5;
        kitsim::kit().setSignalNoise(next);
        qInfo("kitsim: channel noise now %g counts (sigma)", next);
    }

    // Demo routine -> lifted -> each channel in turn -> demo routine.
    static void stepFinger()
    {
        using kitsim::FingerMotion;
        const FingerMotion now = kitsim::kit().fingerMotion();
        if (now == FingerMotion::Demo) {
            kitsim::kit().liftFinger();
            qInfo("kitsim: finger lifted");
        } else if (now == FingerMotion::Still) {
            kitsim::kit().setFingerMotion(FingerMotion::Sweep);
            qInfo("kitsim: finger rests on each channel in turn");
        } else {
            kitsim::kit().setFingerMotion(FingerMotion::Demo);
            qInfo("kitsim: finger plays its demo routine");
        }
    }

    std::shared_ptr<USBHotplug*> target;
    // Bridge number and listener id.
    std::vector<std::pair<int, int>> listenerIds;
};

} // namespace

QObject* createHotplugMonitor(USBHotplug* hotplug)
{
    return new KitHotplugMonitor(hotplug);
}
