#include "quor_test_machine.h"
