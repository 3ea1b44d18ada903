#pragma once

class QObject;
class USBHotplug;

// The platform's source of device arrivals and removals for USBHotplug. Who
// implements it is decided when an executable is linked: udev for a real
// bridge (link/udev), the simulated kit for the demo and the tests. Returns
// an object owned by hotplug that reports through USBHotplug::report() on
// the GUI thread; or null, after setUnavailable(), when no monitor can run.
QObject* createHotplugMonitor(USBHotplug* hotplug);
