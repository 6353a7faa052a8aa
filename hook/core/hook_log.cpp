// HookLogPrint and AudioGuidNameTable.
#include "hook_log.h"

#include <audioclient.h>
#include <audiopolicy.h>
#include <dsound.h>
#include <eax.h>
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
    {&CLSID_DirectSound, "CLSID_DirectSound"},
    {&CLSID_DirectSound8, "CLSID_DirectSound8"},
    {&IID_IAudioClient, "IID_IAudioClient"},
    {&IID_IAudioCaptureClient, "IID_IAudioCaptureClient"},
    {&IID_IAudioSessionManager, "IID_IAudioSessionManager"},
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
