#pragma once

namespace effecttest {

// The level change in dB that the driver's equaliser gives a tone of hz at that processing rate
// for the applied band gains (dB).
double EqResponseDb(const double gainDb[10], double hz, unsigned rate);

}  // namespace effecttest
