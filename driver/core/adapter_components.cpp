#include "adapter_components.h"

// No hardware layer beyond the adapter itself is built into the driver yet.
AdapterComponents g_AdapterComponents = {};
