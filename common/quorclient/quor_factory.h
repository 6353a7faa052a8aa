// QuorFactory: the driver's devices found through their topology interfaces.
#pragma once
#include "quor_object.h"

// {BCCE4D70-95CE-4D43-84AF-DC2BE2C31F59}
DEFINE_GUID(CLSID_QuorFactory, 0xBCCE4D70, 0x95CE, 0x4D43, 0x84, 0xAF, 0xDC, 0x2B, 0xE2, 0xC3, 0x1F, 0x59);

struct QuorClassRecord {
    const GUID *classId;
    const char *description;
    const char *programId;
};
extern const QuorClassRecord kQuorFactoryClass;

class QuorFactory : public QuorObject, public IQuorFactory {
public:
    // Discovers the devices; E_FAIL without an out pointer.
    static HRESULT Create(IQuorFactory **factory, IUnknown *outer);

    explicit QuorFactory(IUnknown *outer);
    ~QuorFactory() override;

    QUOR_FORWARD_UNKNOWN()
    STDMETHODIMP GetDeviceCount(const GUID *filter, BOOL refresh, ULONG *count) override;
    STDMETHODIMP GetDevicePath(char *path, const GUID *filter, ULONG index) override;
    STDMETHODIMP GetDeviceId(GUID *id, ULONG index) override;
    STDMETHODIMP CreateDevice(IQuorDevice **device, const GUID *filter, ULONG index, PVOID context,
                              QuorCallback callback) override;

protected:
    IUnknown *PublicInterface(REFIID iid) override;

private:
    struct Entry {
        char *path;
        GUID id;
        ULONG version;
        Entry *next;
    };

    // Under the lock.
    void EnumerateDevices();
    void Clear();
    BOOL Append(const char *path, const GUID &id, ULONG version);
    // The index-th entry whose identifier is the filter (any with none).
    Entry *Matching(const GUID *filter, ULONG index);

    Entry *m_entries;
    CRITICAL_SECTION m_lock;
};
