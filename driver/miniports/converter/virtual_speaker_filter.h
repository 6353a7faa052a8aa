// CVirtualSpeakerFilter: the playing half of the converter's analog unit. It plays a converter
// stream on a controller playback channel, paced by the device's periodic timer, through the
// converter effects chain. Created with CreateVirtualSpeakerFilter (converter_interfaces.h).
#pragma once
#include "pool_tags.h"

// The filter, its staging buffer, its rate-converter ring and its effects chain.
const ULONG kVirtualSpeakerFilterPoolTag = KlevraPoolTag("CvRd");
