// The codec objects on the simulated card: each class's operations land as register values in
// the chip behind its link, the volume level-to-code table, power states and register images.
#include <utility>
#include <vector>

#include "chip_fixture.h"
#include "wave_formats.h"

namespace {

using Writes = std::vector<std::pair<unsigned, unsigned>>;
using machine::card::chips::ConverterChip;

WAVEFORMATEX Format(ULONG rate, USHORT bits = 16, USHORT channels = 2) {
    return testnodes::Pcm(rate, bits, channels);
}

class CodecChips : public adaptertest::ChipMachine {
protected:
    // A codec object of the test's own on the booted board, released at the end of the test.
    ICodecChip *Own(ICodecChip *codec) {
        EXPECT_NE(codec, nullptr);
        owned_.push_back(codec);
        return codec;
    }
    void TearDown() override {
        for (ICodecChip *codec : owned_) codec->Release();
        owned_.clear();
    }
    // Clears the chip's log, runs the operation, returns what the chip received.
    template <class Op>
    Writes During(ConverterChip *chip, Op op) {
        EXPECT_NE(chip, nullptr);
        if (chip == nullptr) return {};
        chip->ClearLog();
        op();
        return ChipWrites(chip);
    }
    std::vector<ICodecChip *> owned_;
};

TEST_F(CodecChips, LevelToCodeFollowsTheAttenuationTable) {
    Boot("generic");
    ICodecChip *dac = Own(CreateCodec4396Spi(Access(), 0x00));
    const struct {
        LONG level;
        UCHAR code;
    } cases[] = {
        {LONG(0x80000000u), 0x00},  // silence
        {0, 0xFF},                  // 0 dB
        {-16384, 0xE3},             // -0.25 dB: x = 25, on a threshold
        {LONG(0xFFFF0000u), 0xA0},  // -1 dB: x = 100, first threshold at least 100 is 101
        {-2 * 65536, 0x65},         // -2 dB: x = 200, threshold 216
        {-10 * 65536, 0x0E},        // -10 dB: x = 1000, threshold 1020
        {-44 * 65536, 0x02},        // x = 4400, threshold 4443
        {-45 * 65536, 0x00},        // x = 4500, last row
        {4095, 0xFF},               // below +1/16 dB
        {-4095, 0xE3},              // the arithmetic shift takes it to -1/16 dB: x = 6
        {65536, 0xFF},              // +1 dB is full scale, not the 16-bit wrap to silence
        {-700 * 65536, 0x00},       // beyond the table's range: lowest code, no wrap
    };
    for (const auto &c : cases) EXPECT_EQ(dac->LevelToCode(c.level, -48, 0, 0), c.code) << c.level;
}

TEST_F(CodecChips, Serial4396TakesMasterVolumeOnlyWhenItChanges) {
    Boot("generic");
    ConverterChip *chip = Serial(0x81);
    ICodecChip *dac = Own(CreateCodec4396Spi(Access(), 0x00));
    EXPECT_EQ(During(chip, [&] { dac->SetControlValue(20, 0, 0x80); }), (Writes{{3, 0x80}}));
    // The chip's power-on value and a repeat send nothing; the image still follows.
    EXPECT_EQ(During(chip, [&] { dac->SetControlValue(20, 1, 0xFF); }), Writes{});
    EXPECT_EQ(During(chip, [&] { dac->SetControlValue(21, 0, 0x80); }), Writes{});
    EXPECT_EQ(During(chip, [&] { dac->SetControlValue(21, 1, 0x10); }), (Writes{{4, 0x10}}));
    // Other nodes and channels are not this chip's.
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetControlValue(22, 0, 0x11);
                         dac->SetControlValue(20, 2, 0x11);
                     }),
              Writes{});
    EXPECT_EQ(During(chip, [&] { dac->RestoreRegisters(); }), (Writes{{3, 0x80}, {4, 0x10}}));
    WAVEFORMATEX f44 = Format(44100), f96 = Format(96000), f192 = Format(192000);
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetFormat(&f44, 0);
                         dac->SetFormat(&f96, 0);
                         dac->SetFormat(&f192, 0);
                     }),
              (Writes{{1, 0x02}, {1, 0x0A}, {1, 0x12}}));
    EXPECT_EQ(dac->GetClockCode(96000), 16u);
    EXPECT_EQ(dac->GetClockCode(192000), 0u);
}

TEST_F(CodecChips, Dac4362PowersDownOnceAndStartsAgainInD0) {
    Boot("B");
    ConverterChip *chip = TwoWire(0x30);
    ICodecChip *dac = Own(CreateCodec4362(Access(), 0, TRUE));
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetPowerState(3);
                         dac->SetPowerState(3);
                         dac->SetPowerState(0);
                         dac->SetPowerState(5);
                     }),
              (Writes{{1, 0x81}}));
    EXPECT_EQ(During(chip, [&] { dac->SetPowerState(1); }), (Writes{{1, 0x81}, {3, 0xB4}, {4, 0x01}, {1, 0x80}}));
    WAVEFORMATEX f48 = Format(48000), f88 = Format(88200), f176 = Format(176400);
    EXPECT_EQ(
        During(chip,
               [&] {
                   dac->SetFormat(&f48, 0);
                   dac->SetFormat(&f88, 0);
                   dac->SetFormat(&f176, 0);
               }),
        (Writes{{6, 0x24}, {9, 0x24}, {12, 0x24}, {6, 0x25}, {9, 0x25}, {12, 0x25}, {6, 0x26}, {9, 0x26}, {12, 0x26}}));
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetMute(TRUE);
                         dac->SetMute(FALSE);
                     }),
              (Writes{{7, 0x80}, {8, 0x80}, {7, 0}, {8, 0}}));
    // Released, the DAC is left powered down.
    chip->ClearLog();
    owned_.clear();
    dac->Release();
    EXPECT_EQ(ChipWrites(chip), (Writes{{1, 0x81}}));
}

TEST_F(CodecChips, Dac4362OnTheSerialPortSendsTheChipAddressInEachFrame) {
    Boot("7284:9783");
    ConverterChip *chip = Serial(0x9F);
    ICodecChip *dac = Own(CreateCodec4362(Access(), 0, FALSE));
    EXPECT_EQ(During(chip, [&] { dac->Initialise(); }), (Writes{{1, 0x81}, {3, 0xB4}, {4, 0x01}, {1, 0x80}}));
    EXPECT_EQ(chip->IgnoredFrames(), 0u);
}

TEST_F(CodecChips, Dac4398StartsFormatsAndMutes) {
    Boot("B");
    ConverterChip *chip = TwoWire(0x9E);
    ICodecChip *dac = Own(CreateCodec4398(Access(), 0x9E));
    EXPECT_EQ(During(chip, [&] { dac->Initialise(); }), (Writes{{8, 0xC0}, {4, 0x42}, {8, 0x40}}));
    WAVEFORMATEX f50 = Format(50000), f96 = Format(96000), f192 = Format(192000);
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetFormat(&f50, 0);
                         dac->SetFormat(&f96, 0);
                         dac->SetFormat(&f192, 0);
                     }),
              (Writes{{2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetMute(TRUE);
                         dac->SetMute(FALSE);
                     }),
              (Writes{{4, 0xD8}, {4, 0xC0}}));
    // D0 starts the chip again once; a sleeping state writes nothing.
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetPowerState(1);
                         dac->SetPowerState(1);
                         dac->SetPowerState(2);
                     }),
              (Writes{{8, 0xC0}, {4, 0x42}, {8, 0x40}}));
}

TEST_F(CodecChips, Dac1796OnTwoWireFormatsAndMutesButHasNothingToRestore) {
    Boot("G");
    ConverterChip *chip = TwoWire(0x9A);
    ICodecChip *dac = Own(CreateCodec1796(Access(), 0x9A, TRUE));
    WAVEFORMATEX f96 = Format(96000), f88 = Format(88200), f192 = Format(192000);
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetFormat(&f96, 0);
                         dac->SetFormat(&f88, 0);
                         dac->SetFormat(&f192, 0);
                     }),
              (Writes{{20, 1}, {20, 0}, {20, 1}}));
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetMute(TRUE);
                         dac->SetMute(FALSE);
                     }),
              (Writes{{18, 0xD1}, {18, 0xD0}}));
    const size_t transfers = Card().links().TwoWire().Transfers().size();
    dac->SetImageRegister(16, 0x44);
    dac->RestoreRegisters();
    EXPECT_EQ(Card().links().TwoWire().Transfers().size(), transfers);
    EXPECT_EQ(TwoWire(0x98)->Reg(20), 0) << "another DAC's address";
}

TEST_F(CodecChips, Dac1796OnTheSerialPortRestoresItsImage) {
    Boot("A");
    ConverterChip *chip = Serial(0x91);
    ICodecChip *dac = Own(CreateCodec1796(Access(), 0x10, FALSE));
    for (UCHAR reg = 16; reg <= 21; ++reg) dac->SetImageRegister(reg, USHORT(reg * 3));
    EXPECT_EQ(During(chip, [&] { dac->RestoreRegisters(); }),
              (Writes{{16, 48}, {17, 51}, {18, 54}, {19, 57}, {20, 60}, {21, 63}}));
    WAVEFORMATEX f192 = Format(192000);
    EXPECT_EQ(During(chip, [&] { dac->SetFormat(&f192, 0); }), (Writes{{20, 1}}));
    EXPECT_EQ(Card().links().Serial().Frames().back().data, 0x1401u);
    // Muting is a two-wire feature of this DAC.
    EXPECT_EQ(During(chip, [&] { dac->SetMute(TRUE); }), Writes{});
}

TEST_F(CodecChips, Codec4245GainsFormatsAndStartUp) {
    Boot("L");
    ConverterChip *chip = Serial(0x8F);
    ICodecChip *dac = Own(CreateCodec4245(Access(), 0, 0, FALSE));
    ICodecChip *adc = Own(CreateCodec4245(Access(), 0, 0, TRUE));
    const struct {
        ICodecChip *side;
        LONG gain;
        Writes writes;
    } gains[] = {
        {dac, -300, {{10, 0xFF}, {11, 0xFF}}}, {dac, 5, {{10, 0}, {11, 0}}},       {dac, -20, {{10, 20}, {11, 20}}},
        {dac, -255, {{10, 255}, {11, 255}}},   {adc, -30, {{7, 0x28}, {8, 0x28}}}, {adc, 10, {{7, 0x0A}, {8, 0x0A}}},
        {adc, 99, {{7, 0x18}, {8, 0x18}}},     {adc, -12, {{7, 0x34}, {8, 0x34}}},
    };
    for (const auto &g : gains) EXPECT_EQ(During(chip, [&] { g.side->SetGain(g.gain); }), g.writes) << g.gain;
    WAVEFORMATEX f48 = Format(48000), f96 = Format(96000), f192 = Format(192000);
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetFormat(&f48, 0);
                         dac->SetFormat(&f96, 0);
                         adc->SetFormat(&f192, 0);
                     }),
              (Writes{{3, 0x00}, {3, 0x40}, {4, 0x80}}));
    EXPECT_EQ(During(chip,
                     [&] {
                         dac->SetPowerState(1);
                         dac->SetPowerState(1);
                     }),
              (Writes{{2, 0x00}, {6, 0x01}, {12, 0xE0}}));
    EXPECT_EQ(dac->GetClockCode(48000), 16u);
    EXPECT_EQ(dac->GetClockCode(96000), 0u);
    EXPECT_EQ(Card().links().Serial().RefusedFrames(), 0u) << "every frame waited for the one before";
}

TEST_F(CodecChips, Adc8785FormatsAndRestoresItsThreeRegisters) {
    Boot("generic");
    ConverterChip *chip = Serial(0x31);
    ICodecChip *adc = Own(CreateCodec8785(Access(), 0x31));
    const struct {
        ULONG rate;
        USHORT bits;
        UCHAR mode;
        unsigned reg0, reg1;
    } formats[] = {
        {96000, 24, 1, 0x28, 0x02},
        {192000, 32, 2, 0x10, 0x03},
        {48000, 16, 3, 0x40, 0x00},
        {44100, 20, 7, 0x20, 0x01},
    };
    for (const auto &f : formats) {
        WAVEFORMATEX format = Format(f.rate, f.bits);
        EXPECT_EQ(During(chip, [&] { adc->SetFormat(&format, f.mode); }),
                  (Writes{{7, 0x001}, {0, f.reg0}, {1, f.reg1}}))
            << f.rate;
    }
    // The word-length frame's 0x200 is the register field's own bit: the chip sees register 1.
    EXPECT_EQ(During(chip, [&] { adc->RestoreRegisters(); }), (Writes{{0, 0x20}, {1, 0x01}, {2, 0x03}}));
}

TEST_F(CodecChips, ConvertersWithoutRegistersAcceptFormatsSilently) {
    Boot("L");
    ICodecChip *pins = Own(CreateCodecPinControlled(Access(), kCodec5385PoolTag));
    ICodecChip *plain = Own(CreateCodec4396(Access(), 0));
    const size_t frames = Card().links().Serial().Frames().size();
    WAVEFORMATEX f = Format(96000);
    EXPECT_EQ(pins->SetFormat(&f, 1), STATUS_SUCCESS);
    EXPECT_EQ(plain->SetFormat(&f, 1), STATUS_SUCCESS);
    EXPECT_EQ(plain->LevelToCode(0, -48, 0, 0), 0);
    EXPECT_EQ(pins->GetClockCode(96000), 16u);
    EXPECT_EQ(Card().links().Serial().Frames().size(), frames);
    // They answer IUnknown and nothing else.
    PVOID itf = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(pins->QueryInterface(IID_IAdapterBoard, &itf), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(itf, nullptr);
    ASSERT_EQ(pins->QueryInterface(IID_IUnknown, &itf), STATUS_SUCCESS);
    static_cast<PUNKNOWN>(itf)->Release();
}

TEST_F(CodecChips, InitProgramsTheBoardsConvertersThroughTheRealObjects) {
    Boot("K");
    // '4362' started by Init, '1796' unmuted by the board's link programming.
    EXPECT_EQ(TwoWire(0x30)->Reg(1), 0x80);
    EXPECT_EQ(TwoWire(0x30)->Reg(3), 0xB4);
    EXPECT_EQ(TwoWire(0x98)->Reg(18), 0xD0);
    // Sleep powers the '4362' down once; D0 starts it again.
    TwoWire(0x30)->ClearLog();
    POWER_STATE d3;
    d3.DeviceState = DEVICE_POWER_STATE(4);
    Adapter()->PowerChangeState(d3);
    Adapter()->PowerChangeState(d3);
    unsigned powerDowns = 0;
    for (const auto &w : ChipWrites(TwoWire(0x30))) powerDowns += (w == std::pair<unsigned, unsigned>{1, 0x81});
    EXPECT_EQ(powerDowns, 2u) << "the codec's own power-down and the adapter's sleep write";
    POWER_STATE d0;
    d0.DeviceState = DEVICE_POWER_STATE(1);
    Adapter()->PowerChangeState(d0);
    EXPECT_EQ(TwoWire(0x30)->Reg(1), 0x80);
}

}  // namespace
