#include "afx.h"
#include "machine/fault_log.h"

void AfxThrowInvalidArgException() {
    machine::FaultLog::Current().Record("invalid argument to a framework collection (the program would end here)");
}
