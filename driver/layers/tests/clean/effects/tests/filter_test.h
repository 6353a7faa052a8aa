#include "filter.h"
#include "../../core/settings.h"
