#include "backends/headless/headless_device.h"
