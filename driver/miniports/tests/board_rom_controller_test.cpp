// The board ROM and the board controller as a client reaches them: the whole driver started on the
// simulated card, requests sent through the private control property set of "AA_Topology"
// (item 128: ROM update, item 115: board-controller message and raw command), and what the ROM
// holds and the board controller received read from the card's chip models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "control_property.h"
#include "flash_programmer.h"
#include "machine/card/card.h"
#include "machine/card/chips/board_controller.h"
#include "machine/card/chips/flash_rom.h"
#include "portcls/audio_stack.h"

namespace {

using namespace ControlItem;
using machine::kMillisecond;
using Bytes = std::vector<uint8_t>;

const ULONG kGet = KSPROPERTY_TYPE_GET;
const ULONG kSet = KSPROPERTY_TYPE_SET;

class BoardOnCard : public miniportstest::BootedCard {
protected:
    ~BoardOnCard() override { filter_.reset(); }

    void Boot(const char *board) {
        if (card_ == nullptr) Plug(board);
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Topology");
        ASSERT_NE(filter_, nullptr);
    }
    NTSTATUS Send(ULONG id, ULONG verb, void *value, ULONG size, ULONG *outSize = nullptr) {
        return testnodes::SendControlItem(*filter_, id, verb, value, size, outSize);
    }
    // A file of the machine, by its Windows name.
    void WriteFile(const std::u16string &windowsName, const Bytes &content) {
        const auto host = session_->Root().HostPath(windowsName);
        ASSERT_TRUE(host.has_value());
        std::filesystem::create_directories(host->parent_path());
        std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char *>(content.data()), content.size());
    }
    NTSTATUS Flash(const std::u16string &path, ULONG operation) {
        FlashRequest request = {};
        EXPECT_LT(path.size(), kFlashPathChars);
        std::memcpy(request.Path, path.data(), path.size() * sizeof(char16_t));
        request.Operation = operation;
        return Send(FlashRomUpdateProperty, kSet, &request, sizeof(request));
    }
    static Bytes Image(size_t size, unsigned seed) {
        Bytes image(size);
        unsigned x = seed;
        for (auto &b : image) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 16);
        }
        return image;
    }
    machine::card::chips::FlashRom *Rom() { return card_->links().Flash(); }
    machine::card::chips::BoardController *BoardController() { return card_->links().Controller(); }
    uint16_t GpioData() { return card_->links().GpioData(); }

    std::unique_ptr<pcsim::KsFilter> filter_;
};

// ---- Board ROM ----

TEST_F(BoardOnCard, AnImageProgrammedIntoTheRomReadsBackAndVerifies) {
    Boot("I");
    ASSERT_NE(Rom(), nullptr);
    const Bytes image = Image(300, 7);
    WriteFile(u"C:\\Windows\\System32\\drivers\\kesso.rom", image);

    // The programming sequence writes only the image's bytes; the rest of the array stays erased.
    ASSERT_EQ(Flash(u"\\SystemRoot\\system32\\drivers\\kesso.rom", kFlashProgram), STATUS_SUCCESS);
    EXPECT_EQ(Rom()->Refusals(), 0u) << "entry code and commands accepted";
    EXPECT_EQ(Rom()->BytesProgrammed(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), Rom()->Contents().begin()));
    EXPECT_EQ(Rom()->Byte(image.size()), 0xFF);
    EXPECT_EQ(GpioData() & machine::card::chips::kIcpModeLine, 0) << "the mode line drops at the end";
    EXPECT_FALSE(Rom()->InSession());

    // A bare file name means the same file in the driver's folder.
    EXPECT_EQ(Flash(u"kesso.rom", kFlashVerify), STATUS_SUCCESS);
    EXPECT_EQ(Rom()->Refusals(), 0u);

    // The hold command holds the board's microcontroller for 3000 clock periods.
    EXPECT_EQ(Flash(u"kesso.rom", kFlashHold), STATUS_SUCCESS);
    EXPECT_EQ(Rom()->Holds(), 1u);
    EXPECT_GE(Rom()->LastHoldPulse(), 3000 * 200 * machine::kMicrosecond);
    EXPECT_LT(Rom()->LastHoldPulse(), 3000 * 200 * machine::kMicrosecond + kMillisecond);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), Rom()->Contents().begin())) << "hold writes nothing";
}

TEST_F(BoardOnCard, VerificationFindsACorruptedRomByte) {
    Boot("I");
    const Bytes image = Image(256, 3);
    WriteFile(u"C:\\Windows\\System32\\drivers\\kesso.rom", image);
    ASSERT_EQ(Flash(u"kesso.rom", kFlashProgram), STATUS_SUCCESS);
    ASSERT_EQ(Flash(u"kesso.rom", kFlashVerify), STATUS_SUCCESS);

    for (size_t at : {size_t(0), size_t(131), size_t(255)}) {
        Rom()->Corrupt(at, 0x10);
        EXPECT_EQ(Flash(u"kesso.rom", kFlashVerify), STATUS_UNSUCCESSFUL) << "byte " << at;
        Rom()->Corrupt(at, 0x10);
    }
    EXPECT_EQ(Flash(u"kesso.rom", kFlashVerify), STATUS_SUCCESS);
    // A ROM byte beyond the image is not compared.
    Rom()->Corrupt(256, 0x01);
    EXPECT_EQ(Flash(u"kesso.rom", kFlashVerify), STATUS_SUCCESS);
}

TEST_F(BoardOnCard, RomImagesComeOnlyFromTheDriversFolderAndFitTheRom) {
    Boot("I");
    WriteFile(u"C:\\secret.bin", Image(64, 1));
    WriteFile(u"C:\\Windows\\System32\\drivers\\big.rom", Image(0x4001, 2));
    WriteFile(u"C:\\Windows\\System32\\drivers\\full.rom", Image(0x4000, 5));
    // A request that reaches the image's open raises the mode line before it and lowers it at the
    // end whatever the open gave; one refused before that leaves the line alone.
    struct Case {
        const char *what;
        std::u16string path;
        ULONG operation;
        NTSTATUS expected;
        uint64_t modeRises;
    };
    const Case cases[] = {
        {"another folder", u"\\??\\C:\\secret.bin", kFlashProgram, STATUS_ACCESS_DENIED, 0},
        {"dos device form", u"\\DosDevices\\C:\\secret.bin", kFlashVerify, STATUS_ACCESS_DENIED, 0},
        {"climbing out of the folder", u"\\SystemRoot\\system32\\drivers\\..\\..\\..\\secret.bin", kFlashProgram,
         STATUS_ACCESS_DENIED, 0},
        {"a parent as the name", u"..", kFlashProgram, STATUS_ACCESS_DENIED, 0},
        {"a drive in the name", u"C:secret.bin", kFlashProgram, STATUS_ACCESS_DENIED, 0},
        {"forward slashes", u"/SystemRoot/system32/drivers/../../../secret.bin", kFlashProgram, STATUS_ACCESS_DENIED,
         0},
        {"an empty path", u"", kFlashProgram, STATUS_ACCESS_DENIED, 0},
        {"larger than the ROM", u"big.rom", kFlashProgram, STATUS_FILE_TOO_LARGE, 1},
        {"larger than the ROM, verify", u"big.rom", kFlashVerify, STATUS_FILE_TOO_LARGE, 1},
        {"missing file, program", u"none.rom", kFlashProgram, STATUS_NOT_IMPLEMENTED, 1},
        {"missing file, hold", u"none.rom", kFlashHold, STATUS_NOT_IMPLEMENTED, 1},
        {"missing file, verify", u"none.rom", kFlashVerify, STATUS_OBJECT_NAME_NOT_FOUND, 1},
        {"unknown operation", u"full.rom", 2, STATUS_NOT_IMPLEMENTED, 0},
    };
    for (const Case &c : cases) {
        const uint64_t rises = Rom()->ModeRises();
        EXPECT_EQ(Flash(c.path, c.operation), c.expected) << c.what;
        EXPECT_EQ(Rom()->ModeRises() - rises, c.modeRises) << c.what;
        EXPECT_EQ(Rom()->BytesProgrammed(), 0u) << c.what;
        EXPECT_EQ(Rom()->Holds(), 0u) << c.what;
        EXPECT_FALSE(Rom()->InSession()) << c.what;
        EXPECT_EQ(GpioData() & machine::card::chips::kIcpModeLine, 0) << c.what << ": the lines stay as they were";
    }
    EXPECT_TRUE(std::all_of(Rom()->Contents().begin(), Rom()->Contents().end(), [](uint8_t b) { return b == 0xFF; }));

    // A path without its terminator inside the 256 characters is refused too.
    FlashRequest unterminated;
    std::fill(std::begin(unterminated.Path), std::end(unterminated.Path), u'a');
    unterminated.Operation = kFlashProgram;
    EXPECT_EQ(Send(FlashRomUpdateProperty, kSet, &unterminated, sizeof(unterminated)), STATUS_ACCESS_DENIED);

    // An image exactly the ROM's size is taken whole.
    ASSERT_EQ(Flash(u"full.rom", kFlashProgram), STATUS_SUCCESS);
    EXPECT_EQ(Rom()->BytesProgrammed(), 0x4000u);
    EXPECT_EQ(Flash(u"full.rom", kFlashVerify), STATUS_SUCCESS);
}

TEST_F(BoardOnCard, TheRomItemIsSetOnlyAndNeedsABoardWithTheProgrammer) {
    Boot("D");
    FlashRequest request = {};
    request.Operation = kFlashProgram;
    EXPECT_EQ(Send(FlashRomUpdateProperty, kSet, &request, sizeof(request)), STATUS_NOT_IMPLEMENTED);
    EXPECT_FALSE(NT_SUCCESS(Send(FlashRomUpdateProperty, kGet, &request, sizeof(request))));
    EXPECT_FALSE(NT_SUCCESS(Send(FlashRomUpdateProperty, kSet, &request, sizeof(request) - 1)));
}

// ---- Board controller ----

// 0xFB 0xEF, the body, then the sum of every byte before it.
Bytes Frame(const Bytes &body) {
    Bytes frame(body.size() + 3);
    frame[0] = 0xFB;
    frame[1] = 0xEF;
    std::copy(body.begin(), body.end(), frame.begin() + 2);
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < frame.size(); ++i) sum = uint8_t(sum + frame[i]);
    frame.back() = sum;
    return frame;
}

Bytes Received(machine::card::chips::BoardController *controller) {
    return controller == nullptr ? Bytes{} : Bytes(controller->Received().begin(), controller->Received().end());
}

bool Contains(const Bytes &haystack, const Bytes &needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

struct BoardCase {
    const char *board;
    bool controller;
};

void PrintTo(const BoardCase &c, std::ostream *out) {
    *out << "board " << c.board;
}

class BoardControllerOnCard : public BoardOnCard, public ::testing::WithParamInterface<BoardCase> {
protected:
    ~BoardControllerOnCard() override { pins_.clear(); }
    NTSTATUS Play() {
        auto wave = OpenFilter(u"AA_Wave");
        if (wave == nullptr) return STATUS_UNSUCCESSFUL;
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
        std::unique_ptr<pcsim::KsPin> pin;
        NTSTATUS status = wave->OpenPin(RenderPin(*wave), &f.DataFormat, &pin);
        if (!NT_SUCCESS(status)) return status;
        pin->SetRenderSource([](BYTE *data, ULONG bytes) {
            std::memset(data, 0, bytes);
            return bytes;
        });
        status = pin->SetState(KSSTATE_PAUSE);
        if (NT_SUCCESS(status)) status = pin->SetState(KSSTATE_RUN);
        pins_.push_back(std::move(pin));
        waves_.push_back(std::move(wave));
        return status;
    }
    std::vector<std::unique_ptr<pcsim::KsPin>> pins_;
    std::vector<std::unique_ptr<pcsim::KsFilter>> waves_;
};

TEST_P(BoardControllerOnCard, PowerAndFormatFramesReachTheBoardControllerWithTheirChecksums) {
    Plug(GetParam().board);
    Preset(u"SpDigitalOut", 0);
    Preset(u"OutputFormat", 48000);
    Preset(u"PcmBitDepth", 16);
    Boot(GetParam().board);
    ASSERT_EQ(BoardController() != nullptr, GetParam().controller);
    if (!GetParam().controller) {
        // The MPU-401 port stays out of UART mode and no byte goes out on it.
        EXPECT_FALSE(card_->links().Mpu().UartMode());
        EXPECT_TRUE(card_->links().Mpu().Sent().empty());
        ASSERT_EQ(Play(), STATUS_SUCCESS);
        scheduler_.Advance(50 * kMillisecond);
        EXPECT_TRUE(card_->links().Mpu().Sent().empty());
        return;
    }
    EXPECT_TRUE(card_->links().Mpu().UartMode());
    EXPECT_EQ(Received(BoardController()).size() >= 6, true);
    EXPECT_TRUE(Contains(Received(BoardController()), Bytes{0xFB, 0xEF, 0x74, 0x01, 0x01, 0x60}));
    EXPECT_EQ(BoardController()->Power(), 1);

    ASSERT_EQ(Play(), STATUS_SUCCESS);
    scheduler_.Advance(50 * kMillisecond);
    // The analog output plays 16-bit PCM at 48 kHz with HDMI mode off.
    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    ASSERT_GT(played.channels, 0u);
    const uint8_t channelCode = played.channels == 8 ? 3 : played.channels == 6 ? 2 : played.channels == 4 ? 1 : 0;
    const Bytes format = Frame({0x54, 0x05, 0x00, 0x02, channelCode, 0x00, 0x01});
    EXPECT_TRUE(Contains(Received(BoardController()), format));
    EXPECT_EQ(BoardController()->Format(), Bytes({0x00, 0x02, channelCode, 0x00, 0x01}));
    if (played.channels == 2) {
        EXPECT_EQ(format, Bytes({0xFB, 0xEF, 0x54, 0x05, 0x00, 0x02, 0x00, 0x00, 0x01, 0x46}));
    }
    EXPECT_EQ(BoardController()->BadFrames(), 0u);

    pins_.clear();
    waves_.clear();
    filter_.reset();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_TRUE(Contains(Received(BoardController()), Bytes{0xFB, 0xEF, 0x74, 0x01, 0x00, 0x5F}));
    EXPECT_EQ(BoardController()->Power(), 0);
    EXPECT_EQ(BoardController()->BadFrames(), 0u);
}

// Sleep and wake arrive as the power manager sends them: IRP_MN_SET_POWER through the device stack,
// which PortCls hands to the adapter's power management.
TEST_P(BoardControllerOnCard, SleepSendsPowerOffAndWakeRestartsTheLinkThenSendsPowerOn) {
    Boot(GetParam().board);
    ASSERT_EQ(BoardController() != nullptr, GetParam().controller);
    const machine::card::chips::Mpu401Port &mpu = card_->links().Mpu();
    const uint64_t lostAtStart = mpu.LostWrites();
    const Bytes powerOff = Frame({0x74, 0x01, 0x00});
    const Bytes powerOn = Frame({0x74, 0x01, 0x01});
    ASSERT_EQ(powerOff, Bytes({0xFB, 0xEF, 0x74, 0x01, 0x00, 0x5F}));
    ASSERT_EQ(powerOn, Bytes({0xFB, 0xEF, 0x74, 0x01, 0x01, 0x60}));

    // What reached the board controller since the last look.
    size_t seen = Received(BoardController()).size();
    auto since = [&] {
        const Bytes all = Received(BoardController());
        const Bytes fresh(all.begin() + std::min(seen, all.size()), all.end());
        seen = all.size();
        return fresh;
    };

    for (int cycle = 1; cycle <= 2; ++cycle) {
        ASSERT_EQ(SetDevicePower(PowerDeviceD3), STATUS_SUCCESS) << "cycle " << cycle;
        scheduler_.Advance(20 * kMillisecond);
        EXPECT_FALSE(mpu.UartMode()) << "cycle " << cycle << ": asleep, the port is reset out of UART mode";
        if (GetParam().controller) {
            EXPECT_EQ(since(), powerOff) << "cycle " << cycle;
            EXPECT_EQ(BoardController()->Power(), 0) << "cycle " << cycle;
        }

        // A repeated sleeping state changes nothing.
        ASSERT_EQ(SetDevicePower(PowerDeviceD3), STATUS_SUCCESS);
        scheduler_.Advance(20 * kMillisecond);
        if (GetParam().controller) {
            EXPECT_TRUE(since().empty()) << "cycle " << cycle;
        }

        ASSERT_EQ(SetDevicePower(PowerDeviceD0), STATUS_SUCCESS) << "cycle " << cycle;
        scheduler_.Advance(20 * kMillisecond);
        EXPECT_EQ(mpu.UartMode(), GetParam().controller) << "cycle " << cycle;
        if (GetParam().controller) {
            EXPECT_EQ(since(), powerOn) << "cycle " << cycle << ": the link is back before the frame goes out";
            EXPECT_EQ(BoardController()->Power(), 1) << "cycle " << cycle;
        }
    }
    EXPECT_EQ(mpu.LostWrites(), lostAtStart) << "every byte found the port ready";
    if (GetParam().controller) {
        EXPECT_EQ(BoardController()->BadFrames(), 0u);
    } else {
        EXPECT_TRUE(mpu.Sent().empty()) << "no byte goes out on a board without the controller";
    }
}

const BoardCase kBoards[] = {{"D", true}, {"I", true}, {"A", false}, {"L", false}};

INSTANTIATE_TEST_SUITE_P(Boards, BoardControllerOnCard, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardCase> &info) { return std::string(info.param.board); });

TEST_F(BoardOnCard, RawCommandsAreLimitedToTheDriversOwnFrames) {
    Boot("D");
    ASSERT_NE(BoardController(), nullptr);
    struct Case {
        const char *what;
        Bytes bytes;
        ULONG count;  // the record's count byte
        NTSTATUS expected;
    };
    const Bytes powerOff = Frame({0x74, 0x01, 0x00});
    const Bytes format96k = Frame({0x54, 0x05, 0x00, 0x0A, 0x02, 0xC0, 0x00});
    Bytes badSum = Frame({0x74, 0x01, 0x01});
    badSum.back() ^= 1;
    const Case cases[] = {
        {"power off", powerOff, 6, STATUS_SUCCESS},
        {"a format", format96k, 10, STATUS_SUCCESS},
        {"the firmware-version query", {0xFB, 0xEF, 0x21, 0x00, 0x0B}, 5, STATUS_SUCCESS},
        {"a version query with data", Frame({0x21, 0x01, 0x00}), 6, STATUS_INVALID_PARAMETER},
        {"a wrong checksum", badSum, 6, STATUS_INVALID_PARAMETER},
        {"bare command bytes", {0x74, 0x01, 0x01}, 3, STATUS_INVALID_PARAMETER},
        {"an unknown opcode", Frame({0x33, 0x01, 0x01}), 6, STATUS_INVALID_PARAMETER},
        {"a power value the driver never sends", Frame({0x74, 0x01, 0x07}), 6, STATUS_INVALID_PARAMETER},
        {"a count short of the frame", powerOff, 5, STATUS_INVALID_PARAMETER},
        {"a count past the 30 bytes", powerOff, 200, STATUS_INVALID_PARAMETER},
        {"nothing", {}, 0, STATUS_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        const size_t before = BoardController()->Received().size();
        UCHAR record[31] = {};
        record[0] = UCHAR(c.count);
        std::copy(c.bytes.begin(), c.bytes.end(), record + 1);
        EXPECT_EQ(Send(BoardCommandProperty, kSet, record, sizeof(record)), c.expected) << c.what;
        scheduler_.Advance(10 * kMillisecond);
        const Bytes all = Received(BoardController());
        const Bytes sent(all.begin() + std::min(before, all.size()), all.end());
        EXPECT_EQ(sent, c.expected == STATUS_SUCCESS ? c.bytes : Bytes{}) << c.what;
    }
    EXPECT_EQ(BoardController()->Format(), Bytes({0x00, 0x0A, 0x02, 0xC0, 0x00}));
    EXPECT_EQ(BoardController()->BadFrames(), 0u);
}

TEST_F(BoardOnCard, TheBoardControllersReplyIsReadOnceThroughTheCommandItem) {
    Boot("I");
    ASSERT_NE(BoardController(), nullptr);
    BoardController()->SetReply(0x74, {'P', 'W', 'O', 'K'});
    UCHAR record[31] = {};
    const Bytes powerOn = Frame({0x74, 0x01, 0x01});
    record[0] = UCHAR(powerOn.size());
    std::copy(powerOn.begin(), powerOn.end(), record + 1);
    ASSERT_EQ(Send(BoardCommandProperty, kSet, record, sizeof(record)), STATUS_SUCCESS);
    scheduler_.Advance(20 * kMillisecond);

    UCHAR message[31] = {};
    ULONG size = 0;
    ASSERT_EQ(Send(BoardCommandProperty, kGet, message, sizeof(message), &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 31u);
    ASSERT_EQ(message[0], 4);
    EXPECT_EQ(Bytes(message + 1, message + 5), Bytes({'P', 'W', 'O', 'K'}));
    ASSERT_EQ(Send(BoardCommandProperty, kGet, message, sizeof(message), &size), STATUS_SUCCESS);
    EXPECT_EQ(message[0], 0) << "a message is taken once";
    EXPECT_FALSE(NT_SUCCESS(Send(BoardCommandProperty, kSet, record, 30)));
}

}  // namespace
