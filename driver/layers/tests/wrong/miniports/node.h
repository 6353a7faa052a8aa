#pragma once
#include "settings.h"
