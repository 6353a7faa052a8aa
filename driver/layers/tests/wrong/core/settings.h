#pragma once
#include "contract.h"
#include "filter.h"
