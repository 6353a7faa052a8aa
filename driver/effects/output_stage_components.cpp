#include "output_stage_components.h"

#include "auto_volume.h"
#include "builtin_virtualizers.h"
#include "filter_file_virtualizer.h"
#include "neo_decoder.h"
#include "output_stage_builders.h"
#include "upmix_matrix_decoder.h"
#include "virtual_speaker_shifter.h"

constexpr OutputStageComponents kBuiltInOutputStages = {
    .CreateSpeakerShifter = CVirtualSpeakerShifter::Create,
    .CreateEqualizer = CreateGraphicEqStage,
    .CreateKeyShifter = CreateKeyShifterStage,
    .CreateBassManager = CreateBassManagerStage,
    .CreateVirtualizer = CreateFilterFileVirtualizer,
    .CreateAutoVolume = CAutoVolume::Create,
    .CreateUpsampler4x = CreateUpsampler4xStage,
    .CreateDecimator6x = CreateDecimator6xStage,
    .CreateDither16 = CreateDither16Stage,
    .ProcessBuiltinHeadphone = ProcessBuiltinHeadphone,
    .ProcessBuiltinSpeaker = ProcessBuiltinSpeaker,
    .CreateUpmixMatrixDecoder = CUpmixMatrixDecoder::Create,
    .CreateNeoDecoder = CNeoDecoder::Create,
    .CreateStereoPostFilter = nullptr,
};

OutputStageComponents g_OutputStageComponents = kBuiltInOutputStages;
