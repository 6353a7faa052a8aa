// OLE umbrella: the COM base is all the programs use.
#pragma once
#include "objbase.h"
