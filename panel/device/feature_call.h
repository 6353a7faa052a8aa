// One call of a device-server feature interface: the interface is asked for on every call and
// released after it; nothing is cached.
#pragma once
#include <windows.h>

// QueryInterface `from` for I and make the call: FALSE, calling nothing, when `from` is null or
// the interface is not obtained; else whether the call answered 0 or more.
template <class I, class Call>
BOOL CallFeature(IUnknown *from, REFIID iid, Call call) {
    if (from == NULL) return FALSE;
    I *feature = NULL;
    if (FAILED(from->QueryInterface(iid, reinterpret_cast<void **>(&feature))) || feature == NULL) return FALSE;
    const BOOL result = SUCCEEDED(call(feature)) ? TRUE : FALSE;
    feature->Release();
    return result;
}

// A getter that passes the caller's variable to the server.
template <class I, class T>
BOOL GetFeatureValue(IUnknown *from, REFIID iid, HRESULT (I::*method)(T *), T *value) {
    return CallFeature<I>(from, iid, [&](I *feature) { return (feature->*method)(value); });
}

// A getter that reads into a local and writes the caller's variable only on success, so that a
// value the caller set beforehand survives a failure.
template <class I, class T>
BOOL GetFeatureValueKeeping(IUnknown *from, REFIID iid, HRESULT (I::*method)(T *), T *value) {
    T read = T();
    const BOOL result = CallFeature<I>(from, iid, [&](I *feature) { return (feature->*method)(&read); });
    if (result) *value = read;
    return result;
}

template <class I, class T>
BOOL SetFeatureValue(IUnknown *from, REFIID iid, HRESULT (I::*method)(T), T value) {
    return CallFeature<I>(from, iid, [&](I *feature) { return (feature->*method)(value); });
}
