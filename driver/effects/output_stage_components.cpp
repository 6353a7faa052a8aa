#include "output_stage_components.h"

#include "filter_file_virtualizer.h"

// The stages built into the driver so far.
OutputStageComponents g_OutputStageComponents = {
    NULL,  // CreateSpeakerShifter
    NULL,  // CreateEqualizer
    NULL,  // CreateKeyShifter
    NULL,  // CreateBassManager
    CreateFilterFileVirtualizer,
    NULL,  // CreateAutoVolume
    NULL,  // CreateUpsampler4x
    NULL,  // CreateDecimator6x
    NULL,  // CreateDither16
    NULL,  // ProcessBuiltinHeadphone
    NULL,  // ProcessBuiltinSpeaker
    NULL,  // CreateUpmixMatrixDecoder
    NULL,  // CreateNeoDecoder
};
