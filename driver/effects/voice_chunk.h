// The chunking both voice processors share: the caller's interleaved stereo frames go into two
// 128-sample input planes at the chunk fill and are replaced by the output planes' samples at the
// same places; each full chunk is processed and becomes the next output. The voice so comes back
// exactly one chunk late, silence before the first chunk completes.
#pragma once
#include <wdm.h>

#include "effects_filter.h"
#include "voice_effect_interfaces.h"

// Sample: SHORT (the samples themselves) or LONG (their upper 16 bits). RunChunk() processes the
// input planes in place; they are then copied to the output planes.
template <class Sample, class RunChunk>
void FeedVoiceChunks(Sample *Frames, LONG Count, PSHORT Input[2], PSHORT Output[2], ULONG *Fill, RunChunk Run) {
    constexpr int kShift = sizeof(Sample) == sizeof(SHORT) ? 0 : 16;
    for (LONG done = 0; done < Count;) {
        LONG take = LONG(kVoiceChunkFrames - *Fill);
        if (take > Count - done) take = Count - done;
        for (LONG i = 0; i < take; ++i) {
            Sample *frame = Frames + 2 * (done + i);
            const ULONG at = *Fill + ULONG(i);
            for (ULONG ch = 0; ch < 2; ++ch) {
                Input[ch][at] = SHORT(frame[ch] >> kShift);
                frame[ch] = Sample(Sample(Output[ch][at]) * (Sample(1) << kShift));
            }
        }
        done += take;
        *Fill += ULONG(take);
        if (*Fill == kVoiceChunkFrames) {
            *Fill = 0;
            Run();
            for (ULONG ch = 0; ch < 2; ++ch) RtlCopyMemory(Output[ch], Input[ch], kVoiceChunkFrames * sizeof(SHORT));
        }
    }
}

// A voice processor's block runs with the filter's effect-process event down: a teardown waits for
// it before it frees the processors.
template <class Block>
void RunEffectBlock(CEffectsFilter *Owner, Block Run) {
    CFilterEvents *events = Owner != NULL ? Owner->Events() : NULL;
    if (events != NULL) events->Clear(kFilterEventEffectProcess);
    Run();
    if (events != NULL) events->Set(kFilterEventEffectProcess);
}
