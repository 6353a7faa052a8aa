// A request channel for tests: sessions named "tone" whose DMA object's ring advances on the
// card's periodic timer, as a channel's streams do, writing the status and position words.
#pragma once
#include "request_channel.h"

namespace miniportstest {

// Frames the ring's position advances per 2 ms tick, and the status word while it runs.
const ULONG kToneFramesPerTick = 96;
const ULONG kToneRunningStatus = 1;

// A channel registered at Index of Router, one reference; Timer: the card's periodic timer.
NTSTATUS CreateToneChannel(PREQUESTCHANNEL *Channel, PREQUESTROUTER Router, ULONG Index, PUNKNOWN Timer);
ULONG ToneChannelSessions(PREQUESTCHANNEL Channel);

}  // namespace miniportstest
