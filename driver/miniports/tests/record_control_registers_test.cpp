// The record path's two control registers on the started driver: the record engines' bits live
// in 0xC2 (bit 4 set at start, an engine's bit cleared when it starts), the S/PDIF input monitor
// in 0xC3 bit 4. Each writer must reach its own register and leave the other alone.
#include <gtest/gtest.h>

#include "booted_card_fixture.h"
#include "card_registers.h"
#include "dsp_object.h"
#include "driver_interfaces.h"
#include "hardware_channel.h"
#include "machine/card/card.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

const ULONG kRecordSelectNode = 23;
const ULONG kSpdifMonitorNode = 48;
const LONG kSourceLineIn = 1;
const LONG kSourceSpdifIn = 7;
const UCHAR kRecordEngine2Bit = 0x10;  // record engine 2's bit in 0xC2

class RecordControlRegisters : public BootedCard {
protected:
    void Start() {
        Plug("A");  // records on engine 2 by default and has the S/PDIF input
        Preset(u"HwSpdifInMonitor", 1);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        IAdapterBoard *board = nullptr;
        ASSERT_EQ(Record()->Adapter->QueryInterface(IID_IAdapterBoard, reinterpret_cast<PVOID *>(&board)),
                  STATUS_SUCCESS);
        MixerControlRecord mixer = {};
        ASSERT_EQ(board->GetMixerControl(0, 0, &mixer), STATUS_SUCCESS);
        board->Release();
        mixer_ = static_cast<IDspObject *>(mixer.Object);
        ASSERT_NE(mixer_, nullptr);
    }
    uint8_t Reg(uint8_t offset) { return uint8_t(card_->controller().PortRead(offset, 1)); }
    // A control node's value as the topology hands it to the mixer controls.
    NTSTATUS Set(ULONG node, LONG value) { return mixer_->SetValues(&value, nullptr, node); }

    // Opens a capture channel as a stream does, starts it, checks that Engine runs, calls While
    // and stops and closes it again.
    template <class Check>
    void RunCapture(UCHAR Engine, Check While) {
        HardwareChannelRequest request = {};
        request.Capture = TRUE;
        request.Format = testnodes::Pcm(48000, 16, 2);
        PVOID opened = nullptr;
        ASSERT_EQ(Record()->Adapter->OpenHardwareChannel(&request, &opened), STATUS_SUCCESS);
        IHardwareChannel *capture = static_cast<IHardwareChannel *>(opened);
        ASSERT_NE(capture, nullptr);
        IDmaChannel *dma = nullptr;
        ASSERT_EQ(capture->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma)), STATUS_SUCCESS);
        EXPECT_EQ(dma->AllocateBuffer(0x2000, nullptr), STATUS_SUCCESS);
        dma->Release();
        EXPECT_EQ(capture->SetFormat(&request.Format), STATUS_SUCCESS);
        EXPECT_EQ(capture->Start(), STATUS_SUCCESS);
        EXPECT_EQ(Reg(kRegDmaStart) & (kEngineRecord1 | kEngineRecord2 | kEngineRecord3), Engine);
        While();
        EXPECT_EQ(capture->Stop(), STATUS_SUCCESS);
        EXPECT_EQ(capture->Close(), STATUS_SUCCESS);
    }

    IDspObject *mixer_ = nullptr;
};

TEST_F(RecordControlRegisters, MonitorAndRecordEnginesKeepToTheirOwnRegisters) {
    Start();
    EXPECT_EQ(Reg(kRegRecordControl) & kRecordEngine2Bit, kRecordEngine2Bit) << "set when the hardware starts";
    EXPECT_EQ(Reg(kRegMonitorControl) & kMonitorSpdifIn, 0);
    const uint8_t recordControl = Reg(kRegRecordControl);

    // Monitoring the S/PDIF input while it is the record source switches 0xC3 only.
    ASSERT_EQ(Set(kRecordSelectNode, kSourceSpdifIn), STATUS_SUCCESS);
    ASSERT_EQ(Set(kSpdifMonitorNode, 1), STATUS_SUCCESS);
    EXPECT_EQ(Reg(kRegMonitorControl) & kMonitorSpdifIn, kMonitorSpdifIn);
    EXPECT_EQ(Reg(kRegRecordControl), recordControl) << "the monitor switch does not touch the record engines";

    // The S/PDIF input records on engine 3; the monitor stays on.
    RunCapture(kEngineRecord3, [&] {
        EXPECT_EQ(Reg(kRegMonitorControl) & kMonitorSpdifIn, kMonitorSpdifIn);
        EXPECT_EQ(Reg(kRegRecordControl) & kRecordEngine2Bit, kRecordEngine2Bit) << "engine 2's bit is not engine 3's";
    });

    // Another source takes the monitor out of the record path, again in 0xC3 only.
    ASSERT_EQ(Set(kRecordSelectNode, kSourceLineIn), STATUS_SUCCESS);
    EXPECT_EQ(Reg(kRegMonitorControl) & kMonitorSpdifIn, 0);
    EXPECT_EQ(Reg(kRegRecordControl), recordControl);

    // Line in records on engine 2, whose start clears its bit in 0xC2.
    RunCapture(kEngineRecord2, [&] {
        EXPECT_EQ(Reg(kRegRecordControl) & kRecordEngine2Bit, 0);
        EXPECT_EQ(Reg(kRegMonitorControl) & kMonitorSpdifIn, 0);
    });
}

// The front-panel codec (codec 1): the start sets bits 0x0300 of its register 0x0E, the microphone
// volume, and leaves its record select (0x1A) alone; a record source with a front-panel input
// selects it there (source 5: 0x0404 under 0x0707), and 0x0E keeps what the start wrote.
TEST_F(RecordControlRegisters, TheFrontCodecsRecordSelectIs0x1AAndItsMicrophoneVolume0x0E) {
    Start();
    machine::card::chips::Ac97Codec &front = card_->links().Ac97().Codec(1);
    const uint16_t micVolume = front.Reg(0x0E);
    EXPECT_EQ(micVolume & 0x0300, 0x0300) << "written at start";
    EXPECT_EQ(front.WriteCount(0x1A), 0) << "the start leaves the record select alone";
    const uint16_t powerOn = front.Reg(0x1A);

    ASSERT_EQ(Set(kRecordSelectNode, 5), STATUS_SUCCESS);
    EXPECT_EQ(front.Reg(0x1A) & 0x0707, 0x0404);
    EXPECT_EQ(front.Reg(0x1A) & ~0x0707, powerOn & ~0x0707);
    EXPECT_EQ(front.Reg(0x0E), micVolume) << "the record source does not touch the microphone volume";
    ASSERT_EQ(Set(kRecordSelectNode, kSourceLineIn), STATUS_SUCCESS);
    EXPECT_EQ(front.Reg(0x1A) & 0x0707, 0x0404) << "line in chooses nothing there";
    EXPECT_EQ(front.Reg(0x0E), micVolume);
}

}  // namespace
}  // namespace miniportstest
