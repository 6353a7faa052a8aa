// The controller's registers as the adapter writes them: masks, the register shadow and the
// microsecond delay, on the card of board A.
#include "adapter_fixture.h"

namespace {

class RegisterAccess : public adaptertest::AdapterMachine {
protected:
    void SetUp() override {
        Plug("A");
        ASSERT_EQ(Start(), STATUS_SUCCESS);
    }
    UCHAR Read(UCHAR offset) {
        UCHAR value = 0;
        EXPECT_EQ(Access()->ReadRegisterByte(offset, &value), STATUS_SUCCESS);
        return value;
    }
};

TEST_F(RegisterAccess, FullMaskWritesOutrightAndPartialMaskMergesWhatTheRegisterReads) {
    // 0xD0 reads the board's AC'97 presence in bits 4-5 whatever was written there.
    size_t mark = Mark();
    ASSERT_EQ(Access()->WriteRegisterByte(0xD0, 0x00, 0xFF), STATUS_SUCCESS);
    ASSERT_EQ(Access()->WriteRegisterByte(0xD0, 0x08, 0x08), STATUS_SUCCESS);
    auto writes = WritesSince(mark);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, 0x00u) << "the full mask must not merge the register's content";
    EXPECT_EQ(writes[1].value, 0x38u) << "a partial mask keeps the bits it does not name";
    EXPECT_EQ(Adapter()->ShadowedRegister(0xD0), 0x38);

    ASSERT_EQ(Access()->WriteRegisterByte(0xC1, 0x81, 0xFF), STATUS_SUCCESS);
    ASSERT_EQ(Access()->WriteRegisterByte(0xC1, 0xFF, 0x40), STATUS_SUCCESS);
    EXPECT_EQ(Read(0xC1), 0xC1);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xC1), 0xC1);
}

TEST_F(RegisterAccess, MaskZeroIsRefusedAndTouchesNothing) {
    ASSERT_EQ(Access()->WriteRegisterByte(0xC1, 0x5A, 0xFF), STATUS_SUCCESS);
    ASSERT_EQ(Access()->WriteRegisterWord(0xA8, 0x1234, 0xFFFF), STATUS_SUCCESS);
    size_t mark = Mark();
    EXPECT_EQ(Access()->WriteRegisterByte(0xC1, 0xFF, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Access()->WriteRegisterWord(0xA8, 0xFFFF, 0), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(WritesSince(mark).empty());
    EXPECT_EQ(Read(0xC1), 0x5A);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xC1), 0x5A);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xA8), 0x34);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xA9), 0x12);
}

TEST_F(RegisterAccess, ShadowKeepsWordsAndDwordsLittleEndian) {
    ASSERT_EQ(Access()->WriteRegisterWord(0xA8, 0xC3A5, 0xFFFF), STATUS_SUCCESS);
    USHORT word = 0;
    ASSERT_EQ(Access()->ReadRegisterWord(0xA8, &word), STATUS_SUCCESS);
    EXPECT_EQ(word, 0xC3A5);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xA8), 0xA5);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xA9), 0xC3);

    // A partial word mask stores what was written, merged with what the register read.
    ASSERT_EQ(Access()->WriteRegisterWord(0xA8, 0x0000, 0x00F0), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xA8), 0x05);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xA9), 0xC3);

    ASSERT_EQ(Access()->WriteRegisterDword(0xDC, 0x11223344), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xDC), 0x44);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xDD), 0x33);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xDE), 0x22);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xDF), 0x11);
}

TEST_F(RegisterAccess, ReadsSeeTheHardwareNotTheShadow) {
    // The chip revision is read-only: the write lands in the shadow, the read shows the chip.
    ASSERT_EQ(Access()->WriteRegisterByte(0xE6, 0x00, 0xFF), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->ShadowedRegister(0xE6), 0x00);
    EXPECT_EQ(Read(0xE6), Card().board().revision);
}

TEST_F(RegisterAccess, DelayMicrosecondsWaitsAtLeastTheVirtualTimeItSays) {
    for (ULONG micro : {0u, 1u, 10u, 250u}) {
        machine::Nanoseconds before = Now();
        ULONGLONG reported = Access()->DelayMicroseconds(micro);
        machine::Nanoseconds waited = Now() - before;
        EXPECT_GE(reported, ULONGLONG(micro) * 10) << micro;
        EXPECT_GE(waited, machine::Nanoseconds(micro) * 1000) << micro;
        // One 1-us stall at least, and no more than one stall past the count.
        EXPECT_GE(waited, 1000u) << micro;
        EXPECT_LE(waited, (machine::Nanoseconds(micro) + 2) * 1000) << micro;
        EXPECT_LE(reported * 100, waited) << micro;
    }
}

TEST_F(RegisterAccess, LinkWritesReachTheChipsBehindTheController) {
    // Board A's DACs sit on the serial port, select 0x81: register 18 = 0x4C.
    ASSERT_EQ(Access()->WriteSerialWord(0x124C, 0x81), STATUS_SUCCESS);
    machine::card::chips::ConverterChip *dac = Card().links().SerialChip(0x81);
    ASSERT_NE(dac, nullptr);
    scheduler_.Advance(100 * machine::kMicrosecond);
    EXPECT_EQ(dac->Reg(0x12), 0x4C);
}

}  // namespace
