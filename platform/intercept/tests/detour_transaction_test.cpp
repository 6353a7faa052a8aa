#include <mmsystem.h>
#include <objbase.h>

#include <thread>

#include "hook_dll_fixture.h"

namespace {

using DetourTest = HookDllTest;

struct Seen {
    int calls = 0;
    LPCGUID device = nullptr;
    LPUNKNOWN outer = nullptr;
};
Seen g_seen;
decltype(&DirectSoundCreate) g_real = &DirectSoundCreate;

HRESULT WINAPI SeeingCreate(LPCGUID device, LPDIRECTSOUND *out, LPUNKNOWN outer) {
    ++g_seen.calls;
    g_seen.device = device;
    g_seen.outer = outer;
    return g_real(device, out, outer);
}

PVOID *Slot(decltype(&DirectSoundCreate) *pointer) { return reinterpret_cast<PVOID *>(pointer); }
PVOID Fn(auto f) { return reinterpret_cast<PVOID>(f); }

LONG Change(bool detach, PVOID *pointer, PVOID detour) {
    EXPECT_EQ(DetourTransactionBegin(), NO_ERROR);
    EXPECT_EQ(DetourUpdateThread(GetCurrentThread()), NO_ERROR);
    LONG r = detach ? DetourDetach(pointer, detour) : DetourAttach(pointer, detour);
    LONG c = DetourTransactionCommit();
    EXPECT_EQ(r, c);
    return c;
}

class DetourTransactionTest : public DetourTest {
protected:
    void SetUp() override {
        DetourTest::SetUp();
        g_seen = {};
        g_real = &DirectSoundCreate;
    }
};

TEST_F(DetourTransactionTest, DetourSeesTheCallsOfItsOwnProcessAndPassesThemOn) {
    win32::ProcessContext a("C:\\Apps\\player.exe");
    machine::Process &in_a = a.Process();
    {
        win32::ProcessContext b("C:\\Apps\\other.exe");
        {
            machine::ProcessScope scope(in_a);
            ASSERT_EQ(Change(false, Slot(&g_real), Fn(&SeeingCreate)), NO_ERROR);
            EXPECT_NE(g_real, &DirectSoundCreate);  // now the way to the original
            GUID device{0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
            LPDIRECTSOUND ds = nullptr;
            auto outer = reinterpret_cast<LPUNKNOWN>(uintptr_t(8));
            // The original answered: an outer object is refused, with the output cleared.
            EXPECT_EQ(DirectSoundCreate(&device, &ds, outer), DSERR_NOAGGREGATION);
            EXPECT_EQ(g_seen.calls, 1);
            EXPECT_EQ(g_seen.device, &device);
            EXPECT_EQ(g_seen.outer, outer);
            // A program that binds dsound.dll at run time reaches the detour too.
            auto bound = reinterpret_cast<decltype(&DirectSoundCreate)>(
                reinterpret_cast<void *>(GetProcAddress(LoadLibraryA("dsound.dll"), "DirectSoundCreate")));
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(bound(nullptr, &ds, outer), DSERR_NOAGGREGATION);
            EXPECT_EQ(g_seen.calls, 2);
        }
        // The other process calls the original.
        EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
        EXPECT_EQ(g_seen.calls, 2);
        {
            machine::ProcessScope scope(in_a);
            ASSERT_EQ(Change(true, Slot(&g_real), Fn(&SeeingCreate)), NO_ERROR);
            EXPECT_EQ(g_real, &DirectSoundCreate);
            EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
            EXPECT_EQ(g_seen.calls, 2);
        }
    }
}

// A transaction that fails leaves every entry point as it was, also those it changed without
// error, and a new transaction can begin.
TEST_F(DetourTransactionTest, FailedTransactionChangesNothing) {
    HRESULT(WINAPI * other)(LPDSENUMCALLBACKA, LPVOID) = &DirectSoundEnumerateA;  // not interceptable
    decltype(&DirectSoundCreate) again = &DirectSoundCreate;
    struct Case {
        const char *name;
        std::function<LONG()> failing;  // after a good attach of DirectSoundCreate
        LONG error;
    };
    const Case cases[] = {
        {"entry point that cannot be detoured",
         [&] { return DetourAttach(reinterpret_cast<PVOID *>(&other), Fn(&SeeingCreate)); }, ERROR_INVALID_BLOCK},
        {"no detour", [&] { return DetourAttach(Slot(&again), nullptr); }, ERROR_INVALID_HANDLE},
        {"no pointer", [&] { return DetourAttach(nullptr, Fn(&SeeingCreate)); }, ERROR_INVALID_HANDLE},
        {"entry point attached twice", [&] { return DetourAttach(Slot(&again), Fn(&SeeingCreate)); },
         ERROR_INVALID_BLOCK},
        {"detach of an entry point never attached",
         [&] { return DetourDetach(reinterpret_cast<PVOID *>(&other), Fn(&SeeingCreate)); }, ERROR_INVALID_BLOCK},
        {"thread without a handle", [&] { return DetourUpdateThread(nullptr); }, ERROR_INVALID_HANDLE},
    };
    win32::ProcessContext a("C:\\Apps\\player.exe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_real = &DirectSoundCreate;
        ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
        EXPECT_EQ(DetourAttach(Slot(&g_real), Fn(&SeeingCreate)), NO_ERROR);
        EXPECT_EQ(c.failing(), c.error);
        // Later calls of the transaction answer its first error.
        EXPECT_EQ(DetourUpdateThread(GetCurrentThread()), c.error);
        EXPECT_EQ(DetourTransactionCommit(), c.error);
        EXPECT_EQ(g_real, &DirectSoundCreate);
        EXPECT_EQ(other, &DirectSoundEnumerateA);
        EXPECT_EQ(again, &DirectSoundCreate);
        g_seen = {};
        EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
        EXPECT_EQ(g_seen.calls, 0);
        EXPECT_EQ(DetourTransactionBegin(), NO_ERROR);
        EXPECT_EQ(DetourTransactionAbort(), NO_ERROR);
    }
}

TEST_F(DetourTransactionTest, TransactionBelongsToTheThreadThatBeganIt) {
    win32::ProcessContext a("C:\\Apps\\player.exe");
    // Nothing open.
    EXPECT_EQ(DetourAttach(Slot(&g_real), Fn(&SeeingCreate)), ERROR_INVALID_OPERATION);
    EXPECT_EQ(DetourTransactionCommit(), ERROR_INVALID_OPERATION);
    EXPECT_EQ(DetourTransactionAbort(), ERROR_INVALID_OPERATION);

    ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
    EXPECT_EQ(DetourTransactionBegin(), ERROR_INVALID_OPERATION);
    EXPECT_EQ(DetourAttach(Slot(&g_real), Fn(&SeeingCreate)), NO_ERROR);
    LONG other_thread_commit = NO_ERROR, other_process_begin = ERROR_INVALID_OPERATION;
    std::thread([&] {
        {
            machine::ProcessScope same(a.Process());
            other_thread_commit = DetourTransactionCommit();
        }
        // Another process has transactions of its own.
        win32::ProcessContext b("C:\\Apps\\other.exe");
        other_process_begin = DetourTransactionBegin();
        EXPECT_EQ(DetourTransactionAbort(), NO_ERROR);
    }).join();
    EXPECT_EQ(other_thread_commit, ERROR_INVALID_OPERATION);
    EXPECT_EQ(other_process_begin, NO_ERROR);
    // Abort forgets the attach.
    EXPECT_EQ(DetourTransactionAbort(), NO_ERROR);
    EXPECT_EQ(g_real, &DirectSoundCreate);
    EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
    EXPECT_EQ(g_seen.calls, 0);
    // Nothing to restore on this machine.
    EXPECT_FALSE(DetourRestoreAfterWith());
}

MMRESULT Unused() { return MMSYSERR_ERROR; }

// The audio entry points a hook replaces, by module, in the order it attaches them: all in one
// transaction, and all back in another.
TEST_F(DetourTransactionTest, AudioEntryPointsOfOle32DsoundAndWinmmAttachAndDetachTogether) {
    const std::pair<const char *, const char *> entries[] = {
        {"ole32.dll", "CoCreateInstance"},        {"ole32.dll", "CoCreateInstanceEx"},
        {"dsound.dll", "DirectSoundCreate"},      {"dsound.dll", "DirectSoundCreate8"},
        {"winmm.dll", "waveOutOpen"},             {"winmm.dll", "waveOutClose"},
        {"winmm.dll", "waveOutWrite"},            {"winmm.dll", "waveOutPrepareHeader"},
        {"winmm.dll", "waveOutUnprepareHeader"},  {"winmm.dll", "waveOutReset"},
        {"winmm.dll", "waveOutGetVolume"},        {"winmm.dll", "waveOutSetVolume"},
        {"winmm.dll", "waveInOpen"},              {"winmm.dll", "waveInClose"},
        {"winmm.dll", "waveInStart"},             {"winmm.dll", "waveInStop"},
        {"winmm.dll", "waveInReset"},             {"winmm.dll", "waveInPrepareHeader"},
        {"winmm.dll", "waveInUnprepareHeader"},   {"winmm.dll", "waveInAddBuffer"},
        {"winmm.dll", "waveInGetPosition"},       {"dsound.dll", "DirectSoundCaptureCreate"},
        {"dsound.dll", "DirectSoundCaptureCreate8"}, {"dsound.dll", "DirectSoundFullDuplexCreate"},
    };
    win32::ProcessContext a("C:\\Apps\\player.exe");
    std::vector<PVOID> saved, originals;
    for (auto [dll, name] : entries) {
        PVOID p = reinterpret_cast<PVOID>(GetProcAddress(LoadLibraryA(dll), name));
        ASSERT_NE(p, nullptr) << name;
        saved.push_back(p);
        originals.push_back(p);
    }
    ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(DetourAttach(&saved[i], Fn(&Unused)), NO_ERROR) << entries[i].second;
    ASSERT_EQ(DetourTransactionCommit(), NO_ERROR);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_NE(saved[i], originals[i]) << entries[i].second;
    ASSERT_EQ(DetourTransactionBegin(), NO_ERROR);
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(DetourDetach(&saved[i], Fn(&Unused)), NO_ERROR) << entries[i].second;
    ASSERT_EQ(DetourTransactionCommit(), NO_ERROR);
    EXPECT_EQ(saved, originals);
}

// ole32's own use of its class creation does not run into a detour of CoCreateInstance.
TEST_F(DetourTransactionTest, DetourOfCoCreateInstanceSeesOnlyCallsOfThatEntryPoint) {
    static int calls;
    static decltype(&CoCreateInstance) real;
    struct Detour {
        static HRESULT Create(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID *out) {
            ++calls;
            return real(clsid, outer, context, iid, out);
        }
    };
    calls = 0;
    real = &CoCreateInstance;
    win32::ProcessContext a("C:\\Apps\\player.exe");
    CoInitialize(nullptr);
    ASSERT_EQ(Change(false, reinterpret_cast<PVOID *>(&real), Fn(&Detour::Create)), NO_ERROR);
    const GUID unknown{0xDEAD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    void *object = nullptr;
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(calls, 1);
    MULTI_QI qi{&IID_IUnknown, nullptr, S_OK};
    EXPECT_EQ(CoCreateInstanceEx(unknown, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, &qi), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(Change(true, reinterpret_cast<PVOID *>(&real), Fn(&Detour::Create)), NO_ERROR);
    CoUninitialize();
}

}  // namespace
