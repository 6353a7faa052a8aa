// The driver's equaliser response from its band formula, for the tests that measure the card:
// kept apart from the program's headers, as it is written over the driver's own.
#include "eq_band_response.h"

#include "graphic_eq.h"
#include "signal_measure.h"

namespace effecttest {

double EqResponseDb(const double gainDb[10], double hz, unsigned rate) {
    const EqBandTable *bands = EqBandTableForRate(rate);
    return 20.0 * std::log10(testnodes::EqResponse(bands->A, bands->B, bands->N, gainDb, hz, double(rate)));
}

}  // namespace effecttest
