// The parameter record's external forms: the archive bytes, built here from the file layout (a
// version word, then the groups in order, numbers little-endian, texts with the archive's length
// prefix), and the INI text of its main switches. Files are the machine's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "card_machine.h"
#include "device_parameters.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

// ---- The file layout ----

class Bytes {
public:
    Bytes &Int(int32_t v) {
        for (int i = 0; i < 4; ++i) data_ += char(uint32_t(v) >> (8 * i) & 0xFF);
        return *this;
    }
    Bytes &Float(float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return Int(v);
    }
    Bytes &Text(const std::string &s) {
        if (s.size() < 0xFF) {
            data_ += char(s.size());
        } else {
            data_ += char(0xFF);
            data_ += char(s.size() & 0xFF);
            data_ += char(s.size() >> 8);
        }
        data_ += s;
        return *this;
    }
    const std::string &str() const { return data_; }

private:
    std::string data_;
};

// Every value of a record, by group, as the file holds them.
struct Values {
    std::string devId = "dev";
    int head[3] = {6, 16, 1};  // speaker code, S/PDIF status, shifter
    float listener[3] = {0.25f, 0.5f, -0.75f};
    float speakers[24];
    int envEq[5] = {1, 7, 2, 1, 3};  // environment switch, room, size; equaliser switch, preset
    int bands[10];
    int karaoke[5] = {1, 101, 102, 103, 104};  // switch, four reserved
    int mic[4] = {1, 1, 12, 3};
    int dh[2] = {1, 2};
    int unitA[2] = {1, 2};
    int dtsHead[2] = {1, 2};
    float dtsGain = 0.375f;
    int dtsDimension = 4;
    int prologic[5] = {1, 3, 5, 6, 1};
    int dvs[2] = {1, 6};
    int unitB[2] = {1, 1};
    int bass[10] = {1, 201, 301, 302, 303, 304, 305, 306, 307, 308};  // switch, reserved, block A
    int levels[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
    int blockB[9] = {401, 402, 403, 404, 405, 406, 407, 408, 409};
    int word = 501;
    std::string text2 = "second";

    // Distinct from the defaults in every field, so that a value kept from before shows.
    static Values Other() {
        Values v;
        v.devId = "";
        v.head[0] = 4, v.head[1] = 0, v.head[2] = 0;
        v.listener[0] = 9.0f;
        for (int i = 0; i < 24; ++i) v.speakers[i] = -float(i) - 1;
        v.envEq[0] = 0, v.envEq[1] = 3, v.envEq[2] = 0;
        for (int i = 0; i < 10; ++i) v.bands[i] = -(i + 1) * 65536;
        v.karaoke[1] = 111;
        v.mic[0] = 0, v.mic[1] = 0, v.mic[2] = 5, v.mic[3] = 1;
        v.dh[1] = 1;
        v.unitA[0] = 0, v.unitA[1] = 1;
        v.dtsGain = 0.875f;
        v.prologic[2] = 2;
        v.dvs[1] = 4;
        v.unitB[0] = 0, v.unitB[1] = 2;
        v.bass[3] = 333;
        for (int i = 0; i < 8; ++i) v.levels[i] = i + 1;
        v.blockB[8] = 999;
        v.word = 777;
        v.text2 = "other";
        return v;
    }

    Values() {
        for (int i = 0; i < 24; ++i) speakers[i] = 0.125f * float(i);
        for (int i = 0; i < 10; ++i) bands[i] = (i - 5) * 65536 + i;
    }

    // The file as a program of that version writes it.
    std::string File(int version) const {
        Bytes b;
        b.Int(version).Text(devId);
        for (int v : head) b.Int(v);
        for (float f : listener) b.Float(f);
        for (float f : speakers) b.Float(f);
        for (int v : envEq) b.Int(v);
        if (version >= 14)
            for (int v : bands) b.Int(v);
        for (int v : karaoke) b.Int(v);
        if (version >= 15)
            for (int v : mic) b.Int(v);
        for (int v : dh) b.Int(v);
        if (version >= 11)
            for (int v : unitA) b.Int(v);
        for (int v : dtsHead) b.Int(v);
        b.Float(dtsGain).Int(dtsDimension);
        for (int v : prologic) b.Int(v);
        for (int v : dvs) b.Int(v);
        if (version >= 11)
            for (int v : unitB) b.Int(v);
        for (int v : bass) b.Int(v);
        if (version >= 12)
            for (int v : levels) b.Int(v);
        for (int v : blockB) b.Int(v);
        if (version >= 14) b.Int(word).Text(text2);
        return b.str();
    }

    void Fill(CDeviceParameters &p) const {
        p.m_strDevId = devId.c_str();
        p.m_nSpkData = head[0], p.m_nSpdifStatus = head[1], p.m_shift_bEnableState = head[2];
        std::memcpy(p.m_fListener, listener, sizeof listener);
        std::memcpy(p.m_fSpeakerPos, speakers, sizeof speakers);
        p.m_env_bEnable = envEq[0], p.m_env_nMode = envEq[1], p.m_env_iSize = envEq[2];
        p.m_eq_bEnable = envEq[3], p.m_eq_nPreset = envEq[4];
        std::memcpy(p.m_eq_nBands, bands, sizeof bands);
        p.m_karaoke_bEnable = karaoke[0];
        std::memcpy(p.m_karaoke_nReserved, karaoke + 1, 4 * sizeof(int));
        p.m_mic_bEnable = mic[0], p.m_mic_nType = mic[1], p.m_mic_nEchoLevel = mic[2], p.m_mic_nVoice = mic[3];
        p.m_dh_bEnable = dh[0], p.m_dh_RoomType = dh[1];
        p.m_unitA_bEnable = unitA[0], p.m_unitA_nMode = unitA[1];
        p.m_dts_bEnable = dtsHead[0], p.m_dts_nMode = dtsHead[1], p.m_dts_fCenterGain = dtsGain;
        p.m_dts_nDimension = dtsDimension;
        p.m_prologic_bEnable = prologic[0], p.m_prologic_dwMode = prologic[1], p.m_prologic_dwWidth = prologic[2];
        p.m_prologic_dwDimension = prologic[3], p.m_prologic_dwPanorama = prologic[4];
        p.m_virtualspeaker_bEnable = dvs[0], p.m_virtualspeaker_dwMode = dvs[1];
        p.m_unitB_bEnable = unitB[0], p.m_unitB_nMode = unitB[1];
        p.m_bass_bEnable = bass[0], p.m_bass_nReserved = bass[1];
        std::memcpy(p.m_nReservedA, bass + 2, 8 * sizeof(int));
        std::memcpy(p.m_nSpkLevel, levels, sizeof levels);
        std::memcpy(p.m_nReservedB, blockB, sizeof blockB);
        p.m_nReservedWord = word;
        p.m_strText2 = text2.c_str();
    }
};

// The record's fields against the values, group by group, or against `kept` for the groups that
// version of the file does not hold.
void ExpectRecord(const CDeviceParameters &p, const Values &file, const Values &kept, int version) {
    auto from = [&](int since) -> const Values & { return version >= since ? file : kept; };
    Values expected = file;
    std::memcpy(expected.bands, from(14).bands, sizeof expected.bands);
    std::memcpy(expected.mic, from(15).mic, sizeof expected.mic);
    std::memcpy(expected.unitA, from(11).unitA, sizeof expected.unitA);
    std::memcpy(expected.unitB, from(11).unitB, sizeof expected.unitB);
    std::memcpy(expected.levels, from(12).levels, sizeof expected.levels);
    expected.word = from(14).word;
    expected.text2 = from(14).text2;

    CDeviceParameters want;
    expected.Fill(want);
    EXPECT_EQ(std::string(p.m_strDevId), std::string(want.m_strDevId));
    EXPECT_EQ(p.m_nSpkData, want.m_nSpkData);
    EXPECT_EQ(p.m_nSpdifStatus, want.m_nSpdifStatus);
    EXPECT_EQ(p.m_shift_bEnableState, want.m_shift_bEnableState);
    EXPECT_EQ(0, std::memcmp(p.m_fListener, want.m_fListener, sizeof want.m_fListener));
    EXPECT_EQ(0, std::memcmp(p.m_fSpeakerPos, want.m_fSpeakerPos, sizeof want.m_fSpeakerPos));
    EXPECT_EQ(p.m_env_bEnable, want.m_env_bEnable);
    EXPECT_EQ(p.m_env_nMode, want.m_env_nMode);
    EXPECT_EQ(p.m_env_iSize, want.m_env_iSize);
    EXPECT_EQ(p.m_eq_bEnable, want.m_eq_bEnable);
    EXPECT_EQ(p.m_eq_nPreset, want.m_eq_nPreset);
    EXPECT_EQ(0, std::memcmp(p.m_eq_nBands, want.m_eq_nBands, sizeof want.m_eq_nBands)) << "bands";
    EXPECT_EQ(p.m_karaoke_bEnable, want.m_karaoke_bEnable);
    EXPECT_EQ(0, std::memcmp(p.m_karaoke_nReserved, want.m_karaoke_nReserved, sizeof want.m_karaoke_nReserved));
    EXPECT_EQ(p.m_mic_bEnable, want.m_mic_bEnable) << "microphone effect";
    EXPECT_EQ(p.m_mic_nType, want.m_mic_nType);
    EXPECT_EQ(p.m_mic_nEchoLevel, want.m_mic_nEchoLevel);
    EXPECT_EQ(p.m_mic_nVoice, want.m_mic_nVoice);
    EXPECT_EQ(p.m_dh_bEnable, want.m_dh_bEnable);
    EXPECT_EQ(p.m_dh_RoomType, want.m_dh_RoomType);
    EXPECT_EQ(p.m_unitA_bEnable, want.m_unitA_bEnable) << "effect unit A";
    EXPECT_EQ(p.m_unitA_nMode, want.m_unitA_nMode);
    EXPECT_EQ(p.m_dts_bEnable, want.m_dts_bEnable);
    EXPECT_EQ(p.m_dts_nMode, want.m_dts_nMode);
    EXPECT_EQ(p.m_dts_fCenterGain, want.m_dts_fCenterGain);
    EXPECT_EQ(p.m_dts_nDimension, want.m_dts_nDimension);
    EXPECT_EQ(p.m_prologic_bEnable, want.m_prologic_bEnable);
    EXPECT_EQ(p.m_prologic_dwMode, want.m_prologic_dwMode);
    EXPECT_EQ(p.m_prologic_dwWidth, want.m_prologic_dwWidth);
    EXPECT_EQ(p.m_prologic_dwDimension, want.m_prologic_dwDimension);
    EXPECT_EQ(p.m_prologic_dwPanorama, want.m_prologic_dwPanorama);
    EXPECT_EQ(p.m_virtualspeaker_bEnable, want.m_virtualspeaker_bEnable);
    EXPECT_EQ(p.m_virtualspeaker_dwMode, want.m_virtualspeaker_dwMode);
    EXPECT_EQ(p.m_unitB_bEnable, want.m_unitB_bEnable) << "effect unit B";
    EXPECT_EQ(p.m_unitB_nMode, want.m_unitB_nMode);
    EXPECT_EQ(p.m_bass_bEnable, want.m_bass_bEnable);
    EXPECT_EQ(p.m_bass_nReserved, want.m_bass_nReserved);
    EXPECT_EQ(0, std::memcmp(p.m_nReservedA, want.m_nReservedA, sizeof want.m_nReservedA));
    EXPECT_EQ(0, std::memcmp(p.m_nSpkLevel, want.m_nSpkLevel, sizeof want.m_nSpkLevel)) << "levels";
    EXPECT_EQ(0, std::memcmp(p.m_nReservedB, want.m_nReservedB, sizeof want.m_nReservedB));
    EXPECT_EQ(p.m_nReservedWord, want.m_nReservedWord);
    EXPECT_EQ(std::string(p.m_strText2), std::string(want.m_strText2));
}

class DeviceParametersTest : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
    static constexpr const char *kFile = "C:\\Users\\Public\\params.dat";

    void SetUp() override {
        CardMachineTest::SetUp();
        CreateDirectoryA("C:\\Users\\Public", NULL);
    }

    std::string Store(CDeviceParameters &p) {
        CFile file;
        EXPECT_TRUE(file.Open(kFile, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store, 4096);
        p.Serialize(ar);
        ar.Close();
        EXPECT_FALSE(ar.IsError());
        file.Close();
        return ReadFile(kFile);
    }
    // Loads the bytes into the record: whether the archive met no error.
    bool Load(const std::string &bytes, CDeviceParameters &p) {
        WriteFile(kFile, bytes);
        CFile file;
        EXPECT_TRUE(file.Open(kFile, CFile::modeRead));
        CArchive ar(&file, CArchive::load, 4096);
        p.Serialize(ar);
        const bool ok = !ar.IsError();
        ar.Close();
        file.Close();
        return ok;
    }
};

TEST_F(DeviceParametersTest, ANewRecordIsAllZeroAndStoresAsVersion15WithAnEmptyDeviceIdOfOneByte) {
    CDeviceParameters p;
    const std::string bytes = Store(p);
    // A zero record in the file layout: every number 0, both texts empty.
    Bytes b;
    b.Int(15).Text("");
    for (int i = 0; i < 3 + 3 + 24 + 5 + 10 + 5 + 4 + 2 + 2 + 2 + 2 + 5 + 2 + 2 + 10 + 8 + 9 + 1; ++i) b.Int(0);
    b.Text("");
    EXPECT_EQ(bytes, b.str());
    EXPECT_EQ(bytes.size(), 4u + 1 + 99 * 4 + 1);
    EXPECT_EQ(bytes[4], '\0') << "the empty device id";
}

struct GoldenCase {
    const char *name;
    std::string devId;
    std::string text2;
};

class GoldenFile : public DeviceParametersTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenFile, TheRecordIsStoredInTheFileLayoutByteForByteAndReadsBackFieldForField) {
    Values v;
    v.devId = GetParam().devId;
    v.text2 = GetParam().text2;
    CDeviceParameters stored;
    v.Fill(stored);
    const std::string golden = v.File(15);
    EXPECT_EQ(Store(stored), golden);

    CDeviceParameters loaded;
    ASSERT_TRUE(Load(golden, loaded));
    ExpectRecord(loaded, v, v, 15);
}

const GoldenCase kGolden[] = {
    {"ShortTexts", "PCI\\VEN_1A2B&DEV_0001", "second"},
    {"EmptyDeviceId", "", "x"},
    // 300 characters take the 0xFF prefix and a 16-bit length.
    {"LongTexts", std::string(300, 'd'), std::string(255, 't')},
};
INSTANTIATE_TEST_SUITE_P(Texts, GoldenFile, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.name); });

TEST_F(DeviceParametersTest, AnOlderFileKeepsTheGroupsItDoesNotHoldAndANewerOneReadsAsVersion15) {
    const Values file;
    const Values before = Values::Other();
    for (int version : {10, 11, 12, 13, 14, 15, 16}) {
        SCOPED_TRACE("version " + std::to_string(version));
        CDeviceParameters p;
        before.Fill(p);
        ASSERT_TRUE(Load(file.File(version), p));
        ExpectRecord(p, file, before, version);
    }
}

struct Correction {
    const char *what;
    int CDeviceParameters::*field;
    int stored;
    int loaded;
};

const Correction kCorrections[] = {
    {"room size -3", &CDeviceParameters::m_env_iSize, -3, 1},
    {"room size 0", &CDeviceParameters::m_env_iSize, 0, 0},
    {"room size 9", &CDeviceParameters::m_env_iSize, 9, 9},
    {"headphone room 0", &CDeviceParameters::m_dh_RoomType, 0, 3},
    {"headphone room 4", &CDeviceParameters::m_dh_RoomType, 4, 3},
    {"headphone room 1", &CDeviceParameters::m_dh_RoomType, 1, 1},
    {"unit A mode -1", &CDeviceParameters::m_unitA_nMode, -1, 0},
    {"unit A mode 3", &CDeviceParameters::m_unitA_nMode, 3, 0},
    {"unit A mode 2", &CDeviceParameters::m_unitA_nMode, 2, 2},
    {"virtual speaker mode 7", &CDeviceParameters::m_virtualspeaker_dwMode, 7, 5},
    {"virtual speaker mode 3", &CDeviceParameters::m_virtualspeaker_dwMode, 3, 5},
    {"virtual speaker mode 4", &CDeviceParameters::m_virtualspeaker_dwMode, 4, 4},
    {"unit B mode -1", &CDeviceParameters::m_unitB_nMode, -1, 0},
    {"unit B mode 3", &CDeviceParameters::m_unitB_nMode, 3, 0},
    {"unit B mode 0", &CDeviceParameters::m_unitB_nMode, 0, 0},
};

TEST_F(DeviceParametersTest, LoadingReplacesModesTheDriverWouldRefuse) {
    for (const Correction &c : kCorrections) {
        CDeviceParameters stored;
        Values().Fill(stored);
        stored.*c.field = c.stored;
        const std::string bytes = Store(stored);
        CDeviceParameters loaded;
        ASSERT_TRUE(Load(bytes, loaded)) << c.what;
        EXPECT_EQ(loaded.*c.field, c.loaded) << c.what;
    }
}

TEST_F(DeviceParametersTest, AVersion10FileOverANonZeroRecordCorrectsOnlyTheRanges) {
    // The record held effect-unit modes out of range; the file does not hold the units.
    Values file;
    file.envEq[2] = -3;
    file.dh[1] = 0;
    file.dvs[1] = 7;
    CDeviceParameters p;
    Values before = Values::Other();
    before.Fill(p);
    p.m_unitA_nMode = 5;
    p.m_unitB_nMode = 4;
    ASSERT_TRUE(Load(file.File(10), p));
    EXPECT_EQ(p.m_env_iSize, 1);
    EXPECT_EQ(p.m_dh_RoomType, 3);
    EXPECT_EQ(p.m_virtualspeaker_dwMode, 5);
    EXPECT_EQ(p.m_unitA_nMode, 0);
    EXPECT_EQ(p.m_unitB_nMode, 0);
    EXPECT_EQ(p.m_unitA_bEnable, before.unitA[0]) << "the switches kept";
    EXPECT_EQ(p.m_unitB_bEnable, before.unitB[0]);
    EXPECT_EQ(p.m_nSpkLevel[7], before.levels[7]);
    EXPECT_EQ(p.m_eq_nBands[0], before.bands[0]);
}

TEST_F(DeviceParametersTest, AFileThatEndsEarlyLeavesTheArchiveInError) {
    const std::string whole = Values().File(15);
    for (size_t cut : {size_t(0), size_t(3), size_t(8), whole.size() / 2, whole.size() - 1}) {
        CDeviceParameters p;
        EXPECT_FALSE(Load(whole.substr(0, cut), p)) << cut << " of " << whole.size() << " bytes";
    }
    // A text whose length runs past the end of the file.
    std::string bad = whole;
    bad[4] = char(0xFE);
    CDeviceParameters p;
    EXPECT_FALSE(Load(bad, p));
}

// ---- The INI form ----

TEST_F(DeviceParametersTest, TheIniFormWritesTheSixteenMainValuesAndTheVersionText) {
    CDeviceParameters p;
    Values().Fill(p);
    p.m_env_iSize = -2;
    const std::string ini = "C:\\Users\\Public\\mode.ini";
    p.SaveToIni(ini.c_str());
    char text[64] = {};
    GetPrivateProfileStringA("Brenta APP Mode", "Version", "", text, sizeof text, ini.c_str());
    EXPECT_STREQ(text, "version 15");
    struct Key {
        const char *section, *key, *value;
    };
    const Key keys[] = {
        {"Shifter", "m_shift_bEnableState", "1"},     {"Environment", "m_env_bEnable", "1"},
        {"Environment", "m_env_nMode", "7"},          {"Environment", "m_env_iSize", "-2"},
        {"EQ", "m_eq_bEnable", "1"},                  {"Karaoke", "m_karaoke_bEnable", "1"},
        {"Dolby_Headphone", "m_dh_bEnable", "1"},     {"Dolby_Headphone", "m_dh_RoomType", "2"},
        {"Dolby Virtual Speaker", "m_virtualspeaker_bEnable", "1"},
        {"Dolby Virtual Speaker", "m_virtualspeaker_dwMode", "6"},
        {"DTS", "m_dts_bEnable", "1"},                {"Prologic", "m_prologic_bEnable", "1"},
        {"Prologic", "m_prologic_dwMode", "3"},       {"Prologic", "m_prologic_dwWidth", "5"},
        {"Prologic", "m_prologic_dwDimension", "6"},  {"Prologic", "m_prologic_dwPanorama", "1"},
    };
    for (const Key &k : keys) {
        GetPrivateProfileStringA(k.section, k.key, "", text, sizeof text, ini.c_str());
        EXPECT_STREQ(text, k.value) << k.section << " " << k.key;
    }

    // Read back over another record: the sixteen change, nothing else does.
    CDeviceParameters other;
    Values::Other().Fill(other);
    other.LoadFromIni(ini.c_str());
    EXPECT_EQ(other.m_env_iSize, -2) << "no range correction";
    EXPECT_EQ(other.m_env_nMode, 7);
    EXPECT_EQ(other.m_dh_RoomType, 2);
    EXPECT_EQ(other.m_prologic_dwWidth, 5);
    EXPECT_EQ(other.m_virtualspeaker_dwMode, 6);
    EXPECT_EQ(other.m_eq_nPreset, Values::Other().envEq[4]) << "not in the INI form";
    EXPECT_EQ(other.m_dts_nMode, Values::Other().dtsHead[1]);
    EXPECT_EQ(other.m_unitB_nMode, Values::Other().unitB[1]);
}

TEST_F(DeviceParametersTest, LoadingTheIniFormChangesOnlyTheKeysItHolds) {
    const std::string ini = "C:\\Users\\Public\\dts.ini";
    WriteFile(ini, "[DTS]\r\nm_dts_bEnable=1\r\n[Prologic]\r\nm_prologic_dwWidth=4x\r\nm_prologic_dwMode=\r\n");
    CDeviceParameters p;
    p.m_prologic_dwMode = 2;
    p.LoadFromIni(ini.c_str());
    EXPECT_EQ(p.m_dts_bEnable, 1);
    EXPECT_EQ(p.m_prologic_dwWidth, 4) << "the leading digits";
    EXPECT_EQ(p.m_prologic_dwMode, 2) << "an empty key leaves the field";
    EXPECT_EQ(p.m_env_bEnable, 0);
    EXPECT_EQ(p.m_dh_RoomType, 0);

    int field = 9;
    EXPECT_EQ(CDeviceParameters::ReadIniInt("DTS", "missing", ini.c_str(), &field), 0);
    EXPECT_EQ(field, 9);
    EXPECT_EQ(CDeviceParameters::ReadIniInt("DTS", "m_dts_bEnable", ini.c_str(), &field), 1);
    EXPECT_EQ(field, 1);
    CDeviceParameters untouched;
    untouched.LoadFromIni("C:\\Users\\Public\\absent.ini");
    EXPECT_EQ(untouched.m_dts_bEnable, 0) << "a missing file changes nothing";
}

}  // namespace
