#include "sound_buffer_voices.h"

BufferVoiceComponents g_BufferVoiceComponents = {};
