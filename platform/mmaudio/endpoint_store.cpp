// Names of the audio service's endpoint store.
#include "audio_service.h"

namespace mmaudio {

const char kRenderEndpoints[] = "Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char kCaptureEndpoints[] = "Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture";
const char kFilterPathProperty[] = "{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const char kPortNameProperty[] = "{b3f8fa53-0004-438e-9003-51a46e139bfc},6";
const char kJackNameProperty[] = "{a45c254e-df1c-4efd-8020-67d146a850e0},2";
const char kFormFactorProperty[] = "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0";

}  // namespace mmaudio
