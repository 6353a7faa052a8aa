#pragma once
#include "settings.h"
#include "contract.h"
#include "platform_header.h"
