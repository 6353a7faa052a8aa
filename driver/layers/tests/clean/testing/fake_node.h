#pragma once
#include "contract.h"

struct FakeNode {};
