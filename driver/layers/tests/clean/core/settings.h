#pragma once
#include <wdm.h>
#include "contract.h"
