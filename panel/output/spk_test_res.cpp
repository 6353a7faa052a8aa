// CSpkTestRes and the test sounds' resources.
#include "spk_test_res.h"

#include <afxwin.h>
#include <ksmedia.h>
#include <mmreg.h>

#include <new>
#include <string.h>

#include "tonvale_app.h"

const SpeakerSound g_SpeakerSounds[kSpeakerSlots] = {
    {5068, "FRONTLEFT"}, {5069, "FRONTRIGHT"}, {5072, "CENTER"},   {5073, "BASS"},
    {5165, "BACKLEFT"},  {5166, "BACKRIGHT"},  {5070, "REARLEFT"}, {5071, "REARRIGHT"},
};

namespace {

const DWORD kHeaderBytes = 44;
const DWORD kTestRate = 8000;

void PutWord(BYTE *at, WORD v) { memcpy(at, &v, sizeof v); }
void PutDword(BYTE *at, DWORD v) { memcpy(at, &v, sizeof v); }

}  // namespace

BOOL LoadWaveResource(int id, const BYTE **image, DWORD *dataSize) {
    *image = NULL;
    *dataSize = 0;
    HMODULE module = AfxGetResourceHandle();
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), "WAVE");
    if (info == NULL) return FALSE;
    HGLOBAL handle = LoadResource(module, info);
    const BYTE *bytes = handle ? static_cast<const BYTE *>(LockResource(handle)) : NULL;
    const DWORD total = SizeofResource(module, info);
    if (bytes == NULL || total < kHeaderBytes) return FALSE;
    DWORD size = 0;
    memcpy(&size, bytes + 40, sizeof size);
    // A header that claims more than the resource holds is cut to what is there.
    if (size > total - kHeaderBytes) size = total - kHeaderBytes;
    *image = bytes;
    *dataSize = size;
    return TRUE;
}

int SpeakerSlotChannel(int slot, int channels) {
    if (channels == 4 && (slot == 6 || slot == 7)) return slot - 4;
    if (channels == 6 && (slot == 6 || slot == 7)) return slot - 2;
    return slot;
}

void BuildTestSoundFormat(WAVEFORMATEXTENSIBLE *format, int channels, DWORD samplesPerSec) {
    memset(format, 0, sizeof *format);
    format->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format->Format.nChannels = WORD(channels);
    format->Format.nSamplesPerSec = samplesPerSec;
    format->Format.nBlockAlign = WORD(channels * 2);
    format->Format.nAvgBytesPerSec = format->Format.nBlockAlign * samplesPerSec;
    format->Format.wBitsPerSample = 16;
    format->Format.cbSize = 22;
    format->Samples.wValidBitsPerSample = 16;
    format->dwChannelMask = channels == 4 ? 0x33 : channels == 6 ? 0x3F : channels == 8 ? 0x63F : 0x3;
    format->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
}

CSpkTestRes::CSpkTestRes() : m_nChannels(2), m_nSlot(0), m_pSamples(NULL), m_dwSamplesSize(0), m_nTargetChannel(0) {
    for (int i = 0; i < kSpeakerSlots; ++i) {
        m_pSound[i] = NULL;
        m_dwSoundSize[i] = 0;
    }
    LoadSounds();
}

CSpkTestRes::~CSpkTestRes() { delete[] m_pSamples; }

void CSpkTestRes::LoadSounds() {
    for (int i = 0; i < kSpeakerSlots; ++i)
        if (!LoadWaveResource(g_SpeakerSounds[i].resource, &m_pSound[i], &m_dwSoundSize[i])) break;
}

void CSpkTestRes::BuildAndWrite(int channels, int slot) {
    m_nChannels = channels;
    m_nSlot = slot;
    BuildChannelBuffer();
}

void CSpkTestRes::BuildChannelBuffer() {
    if (m_nChannels <= 0 || m_nSlot < 0 || m_nSlot >= kSpeakerSlots) return;
    WAVEFORMATEXTENSIBLE format;
    BuildTestSoundFormat(&format, m_nChannels, kTestRate);
    m_nTargetChannel = SpeakerSlotChannel(m_nSlot, m_nChannels);
    const DWORD frames = m_dwSoundSize[m_nSlot] / 2;
    const DWORD blockAlign = format.Format.nBlockAlign;
    delete[] m_pSamples;
    // Whole frames carry the sound; an odd last byte of it stays silent.
    m_dwSamplesSize = m_dwSoundSize[m_nSlot] * DWORD(m_nChannels);
    m_pSamples = new (std::nothrow) BYTE[m_dwSamplesSize ? m_dwSamplesSize : 1]();
    if (m_pSamples == NULL) {
        m_dwSamplesSize = 0;
        return;
    }
    if (m_pSound[m_nSlot] != NULL && m_nTargetChannel < m_nChannels) {
        const BYTE *sound = m_pSound[m_nSlot] + kHeaderBytes;
        for (DWORD f = 0; f < frames; ++f) memcpy(m_pSamples + f * blockAlign + m_nTargetChannel * 2, sound + f * 2, 2);
    }
    WriteWaveFile(format, m_pSamples, m_dwSamplesSize);
}

void CSpkTestRes::WriteWaveFile(const WAVEFORMATEXTENSIBLE &format, const BYTE *data, DWORD bytes) {
    HANDLE file = CreateFileA(GetTempFilePath(), GENERIC_WRITE, FILE_SHARE_WRITE, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    BYTE header[kHeaderBytes];
    memcpy(header, "RIFF", 4);
    PutDword(header + 4, 36 + bytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    PutDword(header + 16, 16);
    PutWord(header + 20, WAVE_FORMAT_PCM);
    PutWord(header + 22, format.Format.nChannels);
    PutDword(header + 24, format.Format.nSamplesPerSec);
    PutDword(header + 28, format.Format.nSamplesPerSec * format.Format.nBlockAlign);
    PutWord(header + 32, WORD(format.Format.nChannels * format.Format.wBitsPerSample / 8));
    PutWord(header + 34, format.Format.wBitsPerSample);
    memcpy(header + 36, "data", 4);
    PutDword(header + 40, bytes);
    DWORD written = 0;
    WriteFile(file, header, sizeof header, &written, NULL);
    if (bytes != 0) WriteFile(file, data, bytes, &written, NULL);
    CloseHandle(file);
}

CString CSpkTestRes::GetTempFilePath() {
    if (m_strTempFile.IsEmpty()) {
        CString folder = theApp.m_strDataFolder;
        if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == '\\') folder = folder.Left(folder.GetLength() - 1);
        m_strTempFile = folder + "\\spktest_temp.wav";
    }
    return m_strTempFile;
}
