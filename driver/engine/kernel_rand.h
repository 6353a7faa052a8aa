// The kernel runtime's pseudo-random generator: values 0 .. 32767, one sequence for
// the whole driver, restarted by srand. The reverb seeds it from the system time; tests seed it
// to get the same sequence every run.
#pragma once

extern "C" int rand(void) noexcept;
extern "C" void srand(unsigned int seed) noexcept;
