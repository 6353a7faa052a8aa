// HookLogPrint and AudioGuidNameTable.
#include "hook_log.h"

#include <audioclient.h>
#include <audiopolicy.h>
#include <devicetopology.h>
#include <dsound.h>
#include <eax.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "process_policy.h"

namespace {

const size_t kLineChars = 256;
const size_t kTagChars = 5;

struct NamedGuid {
    const GUID *id;
    const char *name;
};

const GUID kGuidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The EAX 1.0 and 2.0, voice-manager and I3DL2 sets, which games address through a buffer and the
// driver's engine answers.
const GUID kEax20Listener = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID kEax20Buffer = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID kEax10Listener = {0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kEax10Buffer = {0x4A4E6FC0, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kI3dl2Listener = {0xDA0F0520, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kI3dl2Buffer = {0xDA0F0521, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
const GUID kVoiceManager = {0x62A69BAE, 0xDF9D, 0x11D1, {0x99, 0xA6, 0x00, 0xC0, 0x4F, 0xC9, 0x9D, 0x46}};

// The GUIDs the hook meets, by their constant names.
const NamedGuid kKnownGuids[] = {
    {&kGuidNull, "GUID_NULL"},
    {&IID_IDirectSound3DBuffer, "IID_IDirectSound3DBuffer"},
    {&IID_IDirectSound, "IID_IDirectSound"},
    {&IID_IDirectSound8, "IID_IDirectSound8"},
    {&IID_IDirectSoundCapture, "IID_IDirectSoundCapture"},
    {&IID_IDirectSoundFullDuplex, "IID_IDirectSoundFullDuplex"},
    {&IID_IDirectSound3DListener, "IID_IDirectSound3DListener"},
    {&IID_IKsPropertySet, "IID_IKsPropertySet"},
    {&IID_IDirectSoundBuffer, "IID_IDirectSoundBuffer"},
    {&IID_IDirectSoundBuffer8, "IID_IDirectSoundBuffer8"},
    {&IID_IDirectSoundNotify, "IID_IDirectSoundNotify"},
    {&kEax20Listener, "DSPROPSETID_EAX20_ListenerProperties"},
    {&kEax20Buffer, "DSPROPSETID_EAX20_BufferProperties"},
    {&kEax10Listener, "DSPROPSETID_EAX_ReverbProperties"},
    {&kEax10Buffer, "DSPROPSETID_EAXBUFFER_ReverbProperties"},
    {&EAXPROPERTYID_EAX40_Context, "EAXPROPERTYID_EAX40_Context"},
    {&EAXPROPERTYID_EAX50_Context, "EAXPROPERTYID_EAX50_Context"},
    {&EAXPROPERTYID_EAX50_FXSlot0, "EAXPROPERTYID_EAX50_FXSlot0"},
    {&EAXPROPERTYID_EAX50_FXSlot1, "EAXPROPERTYID_EAX50_FXSlot1"},
    {&EAXPROPERTYID_EAX50_FXSlot2, "EAXPROPERTYID_EAX50_FXSlot2"},
    {&EAXPROPERTYID_EAX50_FXSlot3, "EAXPROPERTYID_EAX50_FXSlot3"},
    {&EAXPROPERTYID_EAX40_FXSlot0, "EAXPROPERTYID_EAX40_FXSlot0"},
    {&EAXPROPERTYID_EAX40_FXSlot1, "EAXPROPERTYID_EAX40_FXSlot1"},
    {&EAXPROPERTYID_EAX40_FXSlot2, "EAXPROPERTYID_EAX40_FXSlot2"},
    {&EAXPROPERTYID_EAX40_FXSlot3, "EAXPROPERTYID_EAX40_FXSlot3"},
    {&EAXPROPERTYID_EAX50_Source, "EAXPROPERTYID_EAX50_Source"},
    {&EAXPROPERTYID_EAX40_Source, "EAXPROPERTYID_EAX40_Source"},
    {&DSPROPSETID_EAX3_ListenerProperties, "DSPROPSETID_EAX3_ListenerProperties"},
    {&DSPROPSETID_EAX3_BufferProperties, "DSPROPSETID_EAX3_BufferProperties"},
    {&kI3dl2Listener, "I3DL2_ListenerProperties"},
    {&kI3dl2Buffer, "I3DL2_BufferProperties"},
    {&kVoiceManager, "PROPSETID_VoiceManager"},
    {&CLSID_EAXDirectSound, "CLSID_EAXDirectSound"},
    {&CLSID_EAXDirectSound8, "CLSID_EAXDirectSound8"},
    {&CLSID_DirectSound, "CLSID_DirectSound"},
    {&CLSID_DirectSound8, "CLSID_DirectSound8"},
    {&IID_IAudioClient, "IID_IAudioClient"},
    {&IID_IAudioCaptureClient, "IID_IAudioCaptureClient"},
    {&IID_IAudioSessionManager, "IID_IAudioSessionManager"},
    {&IID_IAudioEndpointVolume, "IID_IAudioEndpointVolume"},
    {&IID_IDeviceTopology, "IID_IDeviceTopology"},
    {&IID_IMMEndpoint, "IID_IMMEndpoint"},
};

char g_GuidName[260];

}  // namespace

void HookLogFileName(char *name, size_t size) {
    snprintf(name, size, "%s\\HookLog_%s.txt", g_ProcessPolicy.logFilePrefix, g_ProcessPolicy.processName);
}

void HookLogPrint(const char *format, ...) {
    const ProcessPolicy &policy = g_ProcessPolicy;
    if (format == NULL || policy.logApiTable[0] == 0 || !policy.logToFile) return;
    char tag[kTagChars + 1] = {};
    strncpy(tag, format, kTagChars);
    if (strlen(tag) < kTagChars || strstr(policy.logApiTable, tag) == NULL) return;
    char fileName[MAX_PATH + 256];
    HookLogFileName(fileName, sizeof(fileName));
    FILE *file = fopen(fileName, "a+");
    if (file == NULL) return;
    char line[kLineChars];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    fprintf(file, "%s\n", line);
    fclose(file);
}

void FormatGuidText(const GUID &g, char *text, size_t size) {
    snprintf(text, size, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
             unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
             g.Data4[5], g.Data4[6], g.Data4[7]);
}

const char *AudioGuidNameTable(const GUID *guid) {
    if (guid == NULL) {
        strcpy(g_GuidName, "NULL");
        return g_GuidName;
    }
    for (const NamedGuid &known : kKnownGuids) {
        if (IsEqualGUID(*guid, *known.id)) {
            strcpy(g_GuidName, known.name);
            return g_GuidName;
        }
    }
    FormatGuidText(*guid, g_GuidName, sizeof(g_GuidName));
    return g_GuidName;
}
