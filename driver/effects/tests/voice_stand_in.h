// The sound-buffer tests stand in for the engine's voice makers. The test program wraps the
// filter's calls to CMixerVoice::CreateOnMixer and CVoiceFormatAdapter::ConnectForFilter at link
// time (tests/CMakeLists.txt); while a stand-in is NULL the engine's own maker runs.
#pragma once
#include <wdm.h>

#include <mmreg.h>

#include "sound_buffer_interfaces.h"

class CMixer;
class IEngineOwner;

namespace voicetest {

using MakeVoice = HRESULT (*)(CMixer *Mixer, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D,
                              ULONG SpeakerConfig);
using ConnectAdapter = HRESULT (*)(IEngineOwner *Filter, PSAMPLESOURCE Source, const WAVEFORMATEX *MixFormat,
                                   WAVEFORMATEX *BufferFormat);

extern MakeVoice g_makeVoice;
extern ConnectAdapter g_connectAdapter;

}  // namespace voicetest
