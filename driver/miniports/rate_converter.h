// The sample-rate converters of the capture paths that resample into a ring of their own (wave-in
// and hook capture streams, the converter's capture buffer and virtual-speaker filter): making one
// for a ring, and swapping the one a data path reads without a lock.
#pragma once
#include <portcls.h>

#include "dsp_library_object.h"
#include "src.h"

// PASSIVE_LEVEL. A converter (one reference) that takes Input and writes into Output's ring.
NTSTATUS NewRateConverter(SrcOutputDescriptor *Output, const DspFormatHead &Input, IDspObject **Converter);

// Puts Converter (or NULL) into *Slot, which a data path reads at DISPATCH_LEVEL, and releases the
// converter it replaces.
void ExchangeRateConverter(IDspObject *volatile *Slot, IDspObject *Converter);
