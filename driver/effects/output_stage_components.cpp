#include "output_stage_components.h"

OutputStageComponents g_OutputStageComponents = {};
