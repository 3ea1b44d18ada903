#pragma once
// A link to the simulated kit for the suites that drive panels without the
// main window.

#include <memory>

class ApplicationInterface;

// The kit set to the device mode, reached over the USB/I2C bridge and
// identified, with the kit's command log emptied afterwards so that it holds
// only what the test makes happen; null when the link does not open.
std::unique_ptr<ApplicationInterface> connectKit(int deviceMode);
