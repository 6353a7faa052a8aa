#include "spk_advance_func.h"

#include "driver_instance2.h"

namespace {

const int kOneDb = 65536;
const char *const kChannelNames[CSpkAdvanceFunc::kChannels] = {"LEFT", "RIGHT", "CENTER", "WOOFER",
                                                                "LS",   "RS",    "LB",     "RB"};
const int kSpeakerCodeTwoWithWoofer = 20;

bool ValidChannel(int channel) { return channel >= 0 && channel < CSpkAdvanceFunc::kChannels; }

}  // namespace

int CSpkAdvanceFunc::ConfigOfSpeakerCode(int code) {
    if (code == kSpeakerCodeTwoWithWoofer) return 3;
    switch (code & 0xFF) {
    case 1: return 1;
    case 3:
    case 5: return 4;
    case 4: return 2;
    case 6: return 6;
    case 7: return 8;
    default: return 0;
    }
}

CSpkAdvanceFunc::CSpkAdvanceFunc() {
    for (int i = 0; i < kChannels; ++i) {
        m_strNames[i] = kChannelNames[i];
        m_nLevels[i] = 0;
        m_bEnabled[i] = FALSE;
        m_nChannelMap[i] = -1;
    }
}

CSpkAdvanceFunc::~CSpkAdvanceFunc() {}

BOOL CSpkAdvanceFunc::TransferLevels(BOOL bWrite, int levels[kChannels]) {
    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    // Every channel is moved even after one failed, and a failure anywhere is reported: the page
    // must not show a level the driver did not take.
    BOOL all = TRUE;
    for (int channel = 0; channel < kChannels; ++channel) {
        BOOL result;
        if (bWrite) {
            int db = levels[channel] / kOneDb;
            if (db <= kMinDb) db = kSilentDb;
            result = client->VTSUP_W_SetSpkLoudness(channel, db);
        } else {
            int db = 0;
            result = client->VTSUP_W_GetSpkLoudness(channel, &db);
            if (db < kMinDb) db = kMinDb;
            levels[channel] = db * kOneDb;
        }
        if (!result) all = FALSE;
    }
    return all;
}

BOOL CSpkAdvanceFunc::SetLevelDb(int channel, int db) {
    if (!ValidChannel(channel)) return FALSE;
    m_nLevels[channel] = (db <= kMinDb ? kSilentDb : db) * kOneDb;
    return TransferLevels(TRUE, m_nLevels);
}

int CSpkAdvanceFunc::GetLevelDb(int channel) const {
    if (!ValidChannel(channel)) return 0;
    const int level = m_nLevels[channel];
    return (level + (level >= 0 ? kOneDb / 2 : -kOneDb / 2)) / kOneDb;
}

void CSpkAdvanceFunc::ResetLevels() {
    if (!TransferLevels(FALSE, m_nLevels)) return;
    for (int i = 0; i < kChannels; ++i) m_nLevels[i] = 0;
    TransferLevels(TRUE, m_nLevels);
}

void CSpkAdvanceFunc::RefreshFromDriver() {
    TransferLevels(FALSE, m_nLevels);
    int code = 0;
    if (!CDriverInstance2::GetInstance()->VTSUP_W_GetSpkData(&code)) return;
    const int config = ConfigOfSpeakerCode(code);
    if (config != 0) SetChannelConfig(config);
}

void CSpkAdvanceFunc::SetChannelConfig(int config) {
    m_bEnabled[0] = m_bEnabled[1] = TRUE;
    m_bEnabled[2] = config >= 6;
    m_bEnabled[3] = config >= 6 || config == 3 || config == 5;
    m_bEnabled[4] = m_bEnabled[5] = config >= 4;
    m_bEnabled[6] = m_bEnabled[7] = config >= 8;
    int used = 0;
    for (int i = 0; i < kChannels; ++i)
        if (m_bEnabled[i]) m_nChannelMap[used++] = i;
    for (; used < kChannels; ++used) m_nChannelMap[used] = -1;
}

int CSpkAdvanceFunc::GetActiveChannelCount() const {
    int count = 0;
    while (count < kChannels && m_nChannelMap[count] >= 0 && m_nChannelMap[count] < kChannels) ++count;
    return count;
}

CString CSpkAdvanceFunc::GetChannelName(int channel) const {
    return ValidChannel(channel) ? m_strNames[channel] : CString();
}
