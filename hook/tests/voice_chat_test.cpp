// The voice-chat notices: a voice-chat program's capture streams on the card are counted, and the
// driver hears once when the first starts and once when the last ends; other programs are never
// counted.
#include <memory>
#include <string>
#include <vector>

#include "capture_wrappers.h"
#include "dsound_machine.h"
#include "focus_notice.h"
#include "process_policy.h"

namespace hooktest {
namespace {

const std::vector<ULONG> kVoiceOn = {6, 1, 0xFFFFFFFF, 0xFFFFFFFF};
const std::vector<ULONG> kVoiceOff = {6, 3, 0xFFFFFFFF, 0xFFFFFFFF};

class VoiceChatTest : public HookMachineTest {
protected:
    void TearDown() override {
        watch_.reset();
        HookProcessDetach();
        HookMachineTest::TearDown();
    }
    void Attach(const std::string &exe) {
        watch_.reset();
        HookProcessDetach();
        LogTags("[DSC][FOC]");
        RunAs(exe);
        HookProcessAttach(nullptr);
        watch_ = std::make_unique<HookMessageWatch>();
        guid_ = CardGuid(false);
    }
    // A capture object on the card's capture device as the program gets it: the intercepted
    // DirectSoundCaptureCreate wraps and counts it in a voice-chat program.
    IDirectSoundCapture *OpenCapture() {
        IDirectSoundCapture *capture = nullptr;
        EXPECT_EQ(DirectSoundCaptureCreate(&guid_, &capture, nullptr), S_OK);
        return capture;
    }
    // The notices the driver got since the last look.
    std::vector<std::vector<ULONG>> Notices() {
        std::vector<std::vector<ULONG>> out;
        for (const auto &m : watch_->Of(kHookVocalEffect)) out.push_back(m.data);
        watch_->Clear();
        return out;
    }

    GUID guid_{};
    std::unique_ptr<HookMessageWatch> watch_;
};

// Two capture objects: one notice as the first starts, one as the last goes; the device is held
// as long as a capture object is.
TEST_F(VoiceChatTest, TwoCapturesSendOneStartAndOneEndNotice) {
    Attach("C:\\Chat\\Skype.exe");
    ASSERT_TRUE(g_ProcessPolicy.isVoipApp);
    IDirectSoundCapture *first = OpenCapture();
    EXPECT_EQ(Notices(), std::vector<std::vector<ULONG>>{kVoiceOn});
    IDirectSoundCapture *second = OpenCapture();
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(VoipDeviceRefs(), 2u);
    EXPECT_EQ(ActiveVoipCaptures(), 2u);

    DSCCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(first->GetCaps(&caps), S_OK) << "Windows' capture object answers behind the wrapper";
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(Notices(), std::vector<std::vector<ULONG>>{kVoiceOff});
    EXPECT_EQ(VoipDeviceRefs(), 0u);
    EXPECT_EQ(ActiveVoipCaptures(), 0u);
    EXPECT_NE(LogOf("skype").find("[DSC] *** myDirectSoundCapture destructor called..."), std::string::npos);
}

// An end with no capture running still tells the driver voice chat is over; without a voice-chat
// device nothing is sent at all.
TEST_F(VoiceChatTest, EndWithoutRunningCaptureStillSendsTheEndNotice) {
    Attach("C:\\Chat\\Skype.exe");
    EndVoipCapture();
    StartVoipCapture();
    EXPECT_TRUE(Notices().empty()) << "no device held";
    EXPECT_EQ(ActiveVoipCaptures(), 0u);
    TakeVoipDevice(LookUpCaptureDevice, &guid_);
    EndVoipCapture();
    EXPECT_EQ(Notices(), std::vector<std::vector<ULONG>>{kVoiceOff});
    EXPECT_EQ(ActiveVoipCaptures(), 0u);
    GiveVoipDevice();
    EXPECT_EQ(VoipDeviceRefs(), 0u);
}

// A full-duplex object (wrapped by the intercepted DirectSoundFullDuplexCreate in a voice-chat
// program only) hands out its capture object counted in a voice-chat program, uncounted elsewhere;
// a capture object of a program that is not a voice-chat program changes nothing when it goes.
TEST_F(VoiceChatTest, FullDuplexCaptureIsCountedOnlyInVoiceChatPrograms) {
    struct Case {
        const char *exe;
        bool counted;
    };
    for (const Case &c : {Case{"C:\\Chat\\Skype.exe", true}, Case{"C:\\Games\\Racer.exe", false}}) {
        SCOPED_TRACE(c.exe);
        Attach(c.exe);
        IDirectSoundFullDuplex *duplex = nullptr;
        IDirectSoundCaptureBuffer8 *captureBuffer = nullptr;
        IDirectSoundBuffer8 *renderBuffer = nullptr;
        WAVEFORMATEX format = PcmFormat(2, 48000, 16);
        DSCBUFFERDESC captureDesc{};
        captureDesc.dwSize = sizeof captureDesc;
        captureDesc.dwBufferBytes = 19200;
        captureDesc.lpwfxFormat = &format;
        DSBUFFERDESC renderDesc = BufferDesc(0, 19200, &format);
        const GUID render = CardGuid(true);
        ASSERT_EQ(DirectSoundFullDuplexCreate(&guid_, &render, &captureDesc, &renderDesc, NULL, DSSCL_PRIORITY, &duplex,
                                              &captureBuffer, &renderBuffer, nullptr),
                  S_OK);
        IDirectSoundCapture *capture = nullptr;
        ASSERT_EQ(duplex->QueryInterface(IID_IDirectSoundCapture, reinterpret_cast<void **>(&capture)), S_OK);
        EXPECT_EQ(Notices(), c.counted ? std::vector<std::vector<ULONG>>{kVoiceOn} : std::vector<std::vector<ULONG>>{});
        EXPECT_EQ(ActiveVoipCaptures(), c.counted ? 1u : 0u);
        EXPECT_EQ(VoipDeviceRefs(), c.counted ? 1u : 0u);
        capture->Release();
        EXPECT_EQ(Notices(), c.counted ? std::vector<std::vector<ULONG>>{kVoiceOff} : std::vector<std::vector<ULONG>>{});
        EXPECT_EQ(ActiveVoipCaptures(), 0u);
        EXPECT_EQ(VoipDeviceRefs(), 0u);
        if (!c.counted) {
            IDirectSoundCapture *own = OpenCapture();
            EXPECT_EQ(own->Release(), 0u);
            EXPECT_TRUE(Notices().empty());
            EXPECT_EQ(VoipDeviceRefs(), 0u);
        }
        captureBuffer->Release();
        renderBuffer->Release();
        EXPECT_EQ(duplex->Release(), 0u);
    }
}

}  // namespace
}  // namespace hooktest
