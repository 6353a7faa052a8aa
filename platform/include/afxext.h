// The framework's extension classes: nothing beyond the window classes is used.
#pragma once
#include "afxwin.h"
