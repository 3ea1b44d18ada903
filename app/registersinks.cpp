/*
 * Plugs one sink per receiver into the router and gives a null receiver none, so the router skips
 * it. Each sink reads the current device mode at report time and asks the router for the
 * register-map entry the report stands for. A settings sink hands the panel the entry's control
 * and the report's offset within that entry. A view sink looks up a setter by the entry's
 * parameter name. The setter tables are built once in install and copied into the sinks.
 */
#include "app/registersinks.h"

#include <QByteArray>
#include <QHash>

#include <functional>

#include "app/registerrouter.h"
#include "panels/gesturesettingspanel.h"
#include "config/registermap.h"
#include "panels/sensorsettingspanel.h"
#include "panels/touchsettingspanel.h"
#include "protocol/applicationinterface.h"
#include "tuningassistant/tuningassistant.h"
#include "visual/gesturereplayview.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"

namespace {

// Every setter gets the address, but only those whose view setter takes it (active and idle
// period, pin map) use it; the rest ignore it.
template <typename View>
using ViewSetter = std::function<void(View&, quint32 address, quint32 value)>;

// What every view shows, by the register map's parameter names.
template <typename View>
QHash<QByteArray, ViewSetter<View>> commonViewSetters()
{
    // Keys must equal the register map's parameter strings exactly; a parameter with no key here
    // finds no setter at dispatch and its report is dropped without notice.
    return {
        {"number of X channels", [](View& view, quint32, quint32 value) { view.setNumberOfXChannels(value); }},
        {"number of Y channels", [](View& view, quint32, quint32 value) { view.setNumberOfYChannels(value); }},
        {"touch threshold X", [](View& view, quint32, quint32 value) { view.setTouchThresholdX(value); }},
        {"touch threshold Y", [](View& view, quint32, quint32 value) { view.setTouchThresholdY(value); }},
    };
}

// The gestures view replays with the gesture parameters of layouts B and C;
// layout C's swipe and tap distances play the part of B's thresholds.
QHash<QByteArray, ViewSetter<GestureReplayView>> gestureViewSetters()
{
    using GV = GestureReplayView;
    // The common setters are the base; the loop below adds the gesture ones over them.
    auto setters = commonViewSetters<GV>();
    const QHash<QByteArray, ViewSetter<GV>> own = {
        {"active period", [](GV& view, quint32 address, quint32 value) { view.setActivePeriod(address, value); }},
        {"idle period", [](GV& view, quint32 address, quint32 value) { view.setIdlePeriod(address, value); }},
        {"tap timeout", [](GV& view, quint32, quint32 value) { view.setTapTimeout(value); }},
        {"tap hold timeout", [](GV& view, quint32, quint32 value) { view.setTapHoldTimeout(value); }},
        {"swipe timeout", [](GV& view, quint32, quint32 value) { view.setSwipeTimeout(value); }},
        {"X swipe distance threshold", [](GV& view, quint32, quint32 value) { view.setXSwipeDistanceThreshold(value); }},
        {"Y swipe distance threshold", [](GV& view, quint32, quint32 value) { view.setYSwipeDistanceThreshold(value); }},
        {"tap distance threshold", [](GV& view, quint32, quint32 value) { view.setTapDistanceThreshold(value); }},
        {"multi-tap distance threshold",
         [](GV& view, quint32, quint32 value) { view.setMultiTapDistanceThreshold(value); }},
        {"edge area boundary", [](GV& view, quint32, quint32 value) { view.setEdgeAreaBoundary(value); }},
        {"wheel postscaler", [](GV& view, quint32, quint32 value) { view.setWheelPostscaler(value); }},
        {"horizontal swipe distance", [](GV& view, quint32, quint32 value) { view.setXSwipeDistanceThreshold(value); }},
        {"vertical swipe distance", [](GV& view, quint32, quint32 value) { view.setYSwipeDistanceThreshold(value); }},
        {"tap distance", [](GV& view, quint32, quint32 value) { view.setTapDistanceThreshold(value); }},
    };
    // insert replaces an entry with the same name, so an own setter would win over a common one.
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        setters.insert(it.key(), it.value());
    return setters;
}

// The pin map setter keeps the address, so the view can tell which register a value belongs to.
QHash<QByteArray, ViewSetter<SensorView>> sensorViewSetters()
{
    auto setters = commonViewSetters<SensorView>();
    setters.insert("pin map", [](SensorView& view, quint32 address, quint32 value) {
        view.setPinMapRegister(address, value);
    });
    return setters;
}

// The touch view's channel counts and thresholds also reach the tuning
// assistant.
QHash<QByteArray, ViewSetter<TouchView>> touchViewSetters(TuningAssistant* tuning)
{
    auto setters = commonViewSetters<TouchView>();
    // Without a tuning assistant the touch view gets the plain common setters.
    if (!tuning)
        return setters;
    const QHash<QByteArray, std::function<void(int)>> tuningSetters = {
        {"number of X channels", [tuning](int value) { tuning->setNumberOfXChannels(value); }},
        {"number of Y channels", [tuning](int value) { tuning->setNumberOfYChannels(value); }},
        {"touch threshold X", [tuning](int value) { tuning->setTouchThresholdX(value); }},
        {"touch threshold Y", [tuning](int value) { tuning->setTouchThresholdY(value); }},
    };
    // Each of the four names is wrapped so that one report updates both the view and the tuning
    // assistant, the view first.
    for (auto it = tuningSetters.cbegin(); it != tuningSetters.cend(); ++it) {
        // All four names are in the common table, so this lookup finds a setter to wrap.
        const ViewSetter<TouchView> viewSetter = setters.value(it.key());
        const std::function<void(int)> tuningSetter = it.value();
        setters.insert(it.key(), [viewSetter, tuningSetter](TouchView& view, quint32 address, quint32 value) {
            viewSetter(view, address, value);
            // The assistant takes an int, so the quint32 value is converted.
            tuningSetter(int(value));
        });
    }
    return setters;
}

template <typename View>
void installView(RegisterRouter& router, RegisterRouter::Target target, const ApplicationInterface& appInterface,
                 View* view, const QHash<QByteArray, ViewSetter<View>>& setters)
{
    if (!view)
        return;
    // appInterface is captured by reference and view by pointer, so both must outlive the router's
    // use of this sink; setters is copied in.
    router.setSink(target, [&appInterface, view, setters, target](quint32 address, quint32 value) {
        const RegisterMap::Register* entry = RegisterRouter::entryFor(target, appInterface.deviceMode(), address);
        if (!entry)
            return;
        // A parameter with no setter in the table is dropped without notice.
        const auto setter = setters.constFind(QByteArray(entry->parameter));
        if (setter != setters.constEnd())
            setter.value()(*view, address, value);
    });
}

template <typename Panel>
void installSettings(RegisterRouter& router, RegisterRouter::Target target,
                     const ApplicationInterface& appInterface, Panel* panel)
{
    if (!panel)
        return;
    // The device mode is read on each report, because the same control sits at different addresses
    // in different modes.
    router.setSink(target, [&appInterface, panel, target](quint32 address, quint32 value) {
        const RegisterMap::Register* entry = RegisterRouter::entryFor(target, appInterface.deviceMode(), address);
        // The offset picks a byte or row within a multi-register entry: an entry starting at 0x20
        // and a report at 0x21 give offset 1.
        if (entry)
            panel->setRegisterValue(entry->control, int(address - entry->address), value);
    });
}

} // namespace

// Each call replaces the target's sink through setSink; ActivePeriodSample gets no sink here.
void RegisterSinks::install(RegisterRouter& router, const ApplicationInterface& appInterface,
                            const Receivers& receivers)
{
    installSettings(router, RegisterRouter::TouchSettings, appInterface, receivers.touchSettings);
    installSettings(router, RegisterRouter::GesturesSettings, appInterface, receivers.gesturesSettings);
    installSettings(router, RegisterRouter::SensorSettings, appInterface, receivers.sensorSettings);
    installView(router, RegisterRouter::TouchVisualization, appInterface, receivers.touchView,
                touchViewSetters(receivers.tuning));
    installView(router, RegisterRouter::GesturesVisualization, appInterface, receivers.gesturesView,
                gestureViewSetters());
    installView(router, RegisterRouter::SensorVisualization, appInterface, receivers.sensorView,
                sensorViewSetters());
}
