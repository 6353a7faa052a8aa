#pragma once
#include "fake_node.h"
