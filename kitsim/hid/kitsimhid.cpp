// The hidapi C API served by the simulated kit (filled in next).
#include "kitsim/kit/kit.h"
