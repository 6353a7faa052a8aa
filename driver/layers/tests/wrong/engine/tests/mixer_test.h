#pragma once
#include "../../miniports/tests/booted.h"
