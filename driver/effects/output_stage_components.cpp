#include "output_stage_components.h"

#include "filter_file_virtualizer.h"
#include "upmix_matrix_decoder.h"

OutputStageComponents g_OutputStageComponents = {
    .CreateSpeakerShifter = NULL,
    .CreateEqualizer = NULL,
    .CreateKeyShifter = NULL,
    .CreateBassManager = NULL,
    .CreateVirtualizer = CreateFilterFileVirtualizer,
    .CreateAutoVolume = NULL,
    .CreateUpsampler4x = NULL,
    .CreateDecimator6x = NULL,
    .CreateDither16 = NULL,
    .ProcessBuiltinHeadphone = NULL,
    .ProcessBuiltinSpeaker = NULL,
    .CreateUpmixMatrixDecoder = CUpmixMatrixDecoder::Create,
    .CreateNeoDecoder = NULL,
};
