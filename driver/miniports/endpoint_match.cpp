#include "endpoint_match.h"

namespace {

bool IsEmpty(PCWSTR Text) {
    return Text == NULL || Text[0] == 0;
}

// The position just past the first occurrence of Needle in Haystack, or NULL.
PCWSTR FindAfter(PCWSTR Haystack, PCWSTR Needle) {
    for (PCWSTR start = Haystack; *start != 0; ++start) {
        PCWSTR h = start;
        PCWSTR n = Needle;
        while (*n != 0 && *h == *n) {
            ++h;
            ++n;
        }
        if (*n == 0) return h;
    }
    return NULL;
}

PCWSTR FindCharAfter(PCWSTR Text, WCHAR Wanted) {
    for (; *Text != 0; ++Text) {
        if (*Text == Wanted) return Text + 1;
    }
    return NULL;
}

}  // namespace

NTSTATUS MatchEndpointFilterPath(PCWSTR Value, PCWSTR HardwareId, PCWSTR InstanceId, PCWSTR SubdeviceName) {
    if (IsEmpty(Value) || IsEmpty(HardwareId) || IsEmpty(InstanceId) || IsEmpty(SubdeviceName)) {
        return STATUS_UNSUCCESSFUL;
    }
    PCWSTR at = FindAfter(Value, HardwareId);
    if (at == NULL) return STATUS_UNSUCCESSFUL;
    at = FindCharAfter(at, L'#');
    if (at == NULL) return STATUS_UNSUCCESSFUL;
    // The parent bus's part of the instance path: three '&'-terminated fields.
    for (int separators = 0; separators < 3; ++separators) {
        at = FindCharAfter(at, L'&');
        if (at == NULL) return STATUS_UNSUCCESSFUL;
    }
    at = FindAfter(at, InstanceId);
    if (at == NULL) return STATUS_UNSUCCESSFUL;
    at = FindCharAfter(at, L'#');
    if (at == NULL) return STATUS_UNSUCCESSFUL;
    return FindAfter(at, SubdeviceName) != NULL ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}
