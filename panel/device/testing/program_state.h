// The control panel's libraries run in the test's own process for many processes of the machine
// in turn; this ends what one such process holds (its singletons, deleted as a process exit does)
// and gives the next one the state a new process of the program starts with.
#pragma once

namespace paneltest {

void ResetProgramStateForNewProcess();

}  // namespace paneltest
