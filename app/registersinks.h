#pragma once

class ApplicationInterface;
class GestureReplayView;
class GestureSettingsPanel;
class RegisterRouter;
class SensorSettingsPanel;
class SensorView;
class TouchSettingsPanel;
class TouchView;
class TuningAssistant;

// Plugs the panels into the register router. Each sink asks the router
// which register-map entry a report stands for in the current device mode
// and hands the value on by that entry's name: a settings panel by its
// control's name, a view by the parameter's name. No sink knows an address.
class RegisterSinks
{
public:
    struct Receivers
    {
        TouchSettingsPanel* touchSettings = nullptr;
        GestureSettingsPanel* gesturesSettings = nullptr;
        SensorSettingsPanel* sensorSettings = nullptr;
        TouchView* touchView = nullptr;
        GestureReplayView* gesturesView = nullptr;
        SensorView* sensorView = nullptr;
        // Follows the touch view's channel counts and thresholds.
        TuningAssistant* tuning = nullptr;
    };

    // The receivers must outlive the router's use of them.
    static void install(RegisterRouter& router, const ApplicationInterface& appInterface,
                        const Receivers& receivers);
};
