#include "output_stage_components.h"

#include "auto_volume.h"
#include "filter_file_virtualizer.h"
#include "upmix_matrix_decoder.h"
#include "virtual_speaker_shifter.h"

OutputStageComponents g_OutputStageComponents = {
    .CreateSpeakerShifter = CVirtualSpeakerShifter::Create,
    .CreateEqualizer = NULL,
    .CreateKeyShifter = NULL,
    .CreateBassManager = NULL,
    .CreateVirtualizer = CreateFilterFileVirtualizer,
    .CreateAutoVolume = CAutoVolume::Create,
    .CreateUpsampler4x = NULL,
    .CreateDecimator6x = NULL,
    .CreateDither16 = NULL,
    .ProcessBuiltinHeadphone = NULL,
    .ProcessBuiltinSpeaker = NULL,
    .CreateUpmixMatrixDecoder = CUpmixMatrixDecoder::Create,
    .CreateNeoDecoder = NULL,
};
