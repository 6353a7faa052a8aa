#include "output_stage_components.h"

#include "builtin_virtualizers.h"
#include "filter_file_virtualizer.h"
#include "output_stage_builders.h"
#include "upmix_matrix_decoder.h"

constexpr OutputStageComponents kBuiltInOutputStages = {
    .CreateSpeakerShifter = nullptr,
    .CreateEqualizer = CreateGraphicEqStage,
    .CreateKeyShifter = CreateKeyShifterStage,
    .CreateBassManager = CreateBassManagerStage,
    .CreateVirtualizer = CreateFilterFileVirtualizer,
    .CreateAutoVolume = nullptr,
    .CreateUpsampler4x = CreateUpsampler4xStage,
    .CreateDecimator6x = CreateDecimator6xStage,
    .CreateDither16 = CreateDither16Stage,
    .ProcessBuiltinHeadphone = ProcessBuiltinHeadphone,
    .ProcessBuiltinSpeaker = ProcessBuiltinSpeaker,
    .CreateUpmixMatrixDecoder = CUpmixMatrixDecoder::Create,
    .CreateNeoDecoder = nullptr,
    .CreateStereoPostFilter = nullptr,
};

OutputStageComponents g_OutputStageComponents = kBuiltInOutputStages;
