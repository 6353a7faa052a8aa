// COM base declarations.
#pragma once
#include "combaseapi.h"
