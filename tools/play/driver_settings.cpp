#include "driver_settings.h"

#include <strings.h>

#include <bit>
#include <cstring>
#include <iomanip>
#include <ostream>

namespace klevra::play {

namespace {

const std::vector<DriverSetting> kSettings = {
#include "driver_setting_names.inc"
};

struct Meaning {
    const char *name;
    const char *text;
};

// Settings by name (mixer controls below): what each does, in which unit, and its default where the driver has one.
const Meaning kMeanings[] = {
    {"AdcFormatOnDemand", "bit 0: record at the rate asked for, bit 1: at the width asked for (default 1)"},
    {"AEC", "echo canceller parameters (a 40-byte record)"},
    {"AnalogConverter", "converter device: 1 makes its analog unit (default 1)"},
    {"AntiPopDelayInterval", "output anti-pop delay, milliseconds (default the board's)"},
    {"AuxInNameCD", "1 names the aux input \"CD\" (default 0)"},
    {"AuxLineIn1NameAux", "1 names line input 1 \"Aux\" (default 0)"},
    {"AztecCDSpdifIn", "1: the S/PDIF input is on the CD connector (default 0)"},
    {"BassBasedBLevel", "bass management: bass level"},
    {"BassCornerFrequency", "bass management: crossover frequency, Hz (default 120)"},
    {"BassManagement", "bass management: 1 on, 0 off (default 0)"},
    {"CalviraParams", "automatic volume: 1 on, 0 off (default 0)"},
    {"CenterBassXchg", "1 exchanges the centre and LFE channels (low byte; default 0)"},
    {"CenterDelay", "bass management: centre speaker delay"},
    {"CentreVol", "analog output: centre level, 1/65536 dB (0 is 0 dB, -393216 is -6 dB)"},
    {"ChannelMaskConfig5POINT1", "digital device: 1 gives six-channel formats the back-speaker mask (default 0)"},
    {"ControlFlags", "analog wave filter: bit 0 leaves out the 3-D node, bit 1 wires the render pin to the DAC, bit 2 drops the speaker positions (default 0)"},
    {"ConvChangeMMDev", "converter device: which endpoint properties to rewrite (bit mask)"},
    {"ConvChangeMMDevDone", "converter device: 1 once its endpoint properties were written"},
    {"ConvDeviceState", "converter device: endpoint state to write (a 32-bit number)"},
    {"ConvJackName", "converter device: endpoint jack name (text; default \"Converter\")"},
    {"ConvMiniport", "1 installs the converter device (default 0)"},
    {"ConvPortFirst", "1 installs the converter device before the analog one (default 0)"},
    {"ConvPortName", "converter device: endpoint name (text)"},
    {"ConvSpeaker", "converter device: which virtualiser record applies first, 1 or 4 (default 1)"},
    {"ConvSpeed", "converter device: conversion speed, 1 or 2 (default 2)"},
    {"CutMsSpeaker", "1 keeps the DirectSound pins' speaker mode from the speaker settings (low byte; default 1)"},
    {"DHEnable", "virtual headphones: 1 on, 0 off (low byte; default 0)"},
    {"DHRoom", "virtual headphones: room, 0 to 3 (default 1)"},
    {"DiaitalConverter", "converter device: 1 makes its digital unit (default 1)"},
    {"DigitalChangeMMDev", "digital device: which endpoint properties to rewrite (bit mask)"},
    {"DigitalChangeMMDevDone", "digital device: 1 once its endpoint properties were written"},
    {"DigitalDeviceState", "digital device: endpoint state to write (a 32-bit number)"},
    {"DigitalJackName", "digital device: endpoint jack name (text)"},
    {"DigitalPortFirst", "1 installs the digital device before the analog one (default 0)"},
    {"DigitalPortName", "digital device: endpoint name (text)"},
    {"DisableAdvanced", "1 hides the control panel's advanced pages (default 0)"},
    {"DisableALT", "1 hides the alternate input (default 0)"},
    {"DisableAlt", "1 marks the alternate input jack absent (default 0)"},
    {"DisableAUX", "1 marks the aux input jack absent (default 0)"},
    {"DisableBack", "1 marks the back speaker jack absent"},
    {"DisableCD", "1 marks the CD input jack absent (default 0)"},
    {"DisableCenterLfe", "1 marks the centre/LFE jack absent"},
    {"DisableCommSpk", "speaker configurations refused in plain listening (bit mask, low byte)"},
    {"DisableCPL", "1 disables the control panel (default 0)"},
    {"DisableDurmond", "1 leaves bass management out of the engine (default 0)"},
    {"DisableFrontMic", "1 hides the front microphone input (default 0)"},
    {"DisableLineIn", "1 marks the line input jack absent (default 0)"},
    {"DisableMic", "1 marks the microphone jack absent (default 0)"},
    {"DisableMic2", "1 marks the second microphone jack absent (default 0)"},
    {"DisableMicBoost", "bits 0 and 1 hide the two microphone boost switches (default 0)"},
    {"DisableMonoMix", "1 marks the mono mix input absent (default 0)"},
    {"DisablePCBeep", "1 marks the PC beep input absent (default 0)"},
    {"DisablePhone", "1 marks the phone input absent (default 0)"},
    {"DisableRecording", "1 takes recording off the analog device (default 0)"},
    {"DisableSpdifIn", "1 marks the S/PDIF input absent (default 0)"},
    {"DisableSpdifOut", "1 marks the S/PDIF output absent (default 0)"},
    {"DisableStereoMix", "1 marks the stereo mix input absent (default 0)"},
    {"DisableSurround", "1 marks the surround speaker jack absent"},
    {"DisableVideo", "1 marks the video input absent (default 0)"},
    {"DisableWexalSpk", "speaker configurations refused in virtual-speaker listening (bit mask, low byte)"},
    {"DolbyBoost3dB", "virtual speaker: 1 adds 3 dB (default 1)"},
    {"DolbyHeadphone", "converter device: virtual headphones, {on, room 0 to 3} (an 8-byte record)"},
    {"DolbyVirtualSpeaker", "converter device: virtual speaker, {on, mode 4 to 6} (an 8-byte record)"},
    {"Dual2D", "stereo upmix: 1 on, 0 off (default 1 unless the board has other outputs)"},
    {"DumpPrmdtr", "1 writes what the analog output played to C:\\temp\\prmdtr_*.wav (default 0)"},
    {"Dump_BM5161", "debug switch of the hardware channels (low byte; default 0)"},
    {"DVSEnable", "virtual speaker: 1 on, 0 off (low byte; default 0)"},
    {"DVSMode", "virtual speaker: mode, 4 to 6 (default 5)"},
    {"EarphonePlusMask", "speaker configurations allowed with headphones (bit mask)"},
    {"EnableEaxSupport", "1 answers EAX on the DirectSound pins (low byte)"},
    {"EnableFlashICP", "1 lets the driver program the board's flash (default the board's)"},
    {"EnableKaraoke", "karaoke: 1 on, 0 off (low byte; default 0)"},
    {"EnableKeyShift", "karaoke: key shift, 1 on, 0 off (low byte; default 0)"},
    {"EnableMicEcho", "microphone echo: 1 on, 0 off (low byte)"},
    {"EnableMicEffect", "microphone effect: 1 on, 0 off (low byte)"},
    {"EnableMpuPort", "1 installs the MIDI port, with \"EnableUartPort\" 0"},
    {"EnableUartPort", "1: the MIDI port's UART carries the board controller instead of MIDI (default the board's)"},
    {"EnableVocalCancel", "karaoke: vocal cancel, 1 on, 0 off (low byte; default 0)"},
    {"EnableWexal3D", "virtual speakers: 1 on, 0 off (default 0)"},
    {"EnableZindel", "voice changer: 1 on, 0 off (low byte)"},
    {"Enable_AEC_Support", "1 offers echo cancellation on other makers' boards (default 0)"},
    {"Enable_MELBRIN_Support", "1 offers vocal effects on other makers' boards (default 0)"},
    {"Enable_ZINDEL_Support", "1 offers the voice changer on other makers' boards (default 0)"},
    {"EqEnable", "equaliser: 1 on, 0 off (low byte; default 0)"},
    {"EqGain", "equaliser: ten band gains (a 40-byte record)"},
    {"ExclStreamSupport", "1 allows exclusive-mode streams (default 1)"},
    {"FrontPanelBitDepthLimit", "front panel: most bits per sample, at most 32 (default 32)"},
    {"FrontPanelSampleRateLimit", "front panel: highest rate, Hz (default 192000)"},
    {"FrontPanelType", "front panel type (low byte; default 0)"},
    {"FrontRearXchg", "1 exchanges the front and rear pairs (low byte; default 0)"},
    {"GlobalReverb", "environment reverb: {environment 0 to 27, 28 none; room size} (an 8-byte record; default 28)"},
    {"Gpio6SpdifIn", "1: GPIO 6 switches the S/PDIF input (low byte; default 0)"},
    {"GpioAntipop", "GPIO lines that mute the outputs against pops (bit mask, low 16 bits; default the board's)"},
    {"HDMIMode", "HDMI boards: 1 sends the output to HDMI (default 0)"},
    {"HDMISupport", "1 treats the board as an HDMI board (low byte; default 0)"},
    {"HeadPos", "virtual speakers: head position {x, y, z} (a 16-byte record)"},
    {"HeadphoneLRXchg", "headphones: 1 exchanges left and right"},
    {"HeadphoneMuteRear", "1 mutes the rear speakers while headphones are plugged (default 1)"},
    {"HeadphonesAsRear", "1 plays the rear pair on the headphones (low byte; default 0)"},
    {"HideCenterBass", "1 hides the centre/LFE exchange (low byte; default 0)"},
    {"HookForcedPrimary", "1 makes every hook session primary (default 0)"},
    {"HookForcedRmaa", "1 marks every hook session as a measurement (default 0)"},
    {"HookOnPort", "devices that take hook sessions (bit mask: 1 analog, 2 digital, 8 wave-in, 16 converter; default 11)"},
    {"HookSupport", "1 serves the audio hook (default 1)"},
    {"HookVer1003", "1 makes sessions of version-1 hook clients primary (default 0)"},
    {"HpImpedanceModeFront", "front headphone impedance mode (default 0)"},
    {"HpImpedanceModeRear", "rear headphone impedance mode (default 0)"},
    {"HsSupport", "1 serves the audio hook when \"HookSupport\" is 0 (default 1)"},
    {"HsSwitch", "the audio hook's switch: 1 on, 0 off"},
    {"HwSpdifInMonitor", "1 monitors the S/PDIF input in hardware (low byte; default 1)"},
    {"IcpClockPeriod", "flash programming: clock period, microseconds (default 200)"},
    {"IcpClockPeriod2", "flash programming: second clock period, microseconds (default 100)"},
    {"IniVersion", "version of the INI seed imported last; a newer seed is imported at the start"},
    {"KaraokeSupport", "1 loads the karaoke settings (default 1)"},
    {"KeyShiftLevel", "karaoke: key shift, semitones (default 0)"},
    {"Latency", "how far ahead the engine renders, milliseconds (default 20)"},
    {"LbRbDelay", "bass management: back speaker delay"},
    {"LfeVol", "analog output: LFE level, 1/65536 dB"},
    {"ListenerMode", "1 virtual-speaker listening, 0 plain (default 1)"},
    {"LsRsDelay", "bass management: side speaker delay"},
    {"ManualSetSpdifinFormat", "1 takes the S/PDIF input format as set rather than detected (low byte; default 0)"},
    {"MaxRomSize", "flash programming: largest image, bytes (default 16384)"},
    {"MaxSensGain", "DirectSound pins: largest gain (default 65535)"},
    {"MaximumDevice", "number of devices the digital output may be split into (default 1)"},
    {"MelbrinParam", "vocal effect parameters (a record)"},
    {"MicEchoGain", "microphone echo: gain"},
    {"MicEffectMode", "microphone effect: mode"},
    {"MicinHardwareGain", "microphone: hardware gain, two bytes (default 0x0808)"},
    {"MinSensGain", "DirectSound pins: smallest gain (default 0)"},
    {"MixerConfig", "converter device: rates, channels and widths it offers (a 52-byte record)"},
    {"MultiStreaming", "1 splits the digital output into several devices (default 0)"},
    {"MuteSubwoofer", "1 mutes the subwoofer"},
    {"NeoDecodeMode", "matrix decoder: mode"},
    {"NeoParam", "matrix decoder: parameters (a 16-byte record)"},
    {"OemLogo", "the control panel's logo choice (default 0)"},
    {"OutputFormat", "mix rate with the digital output off (SpDigitalOut 0): 44100, 48000, 96000 or 192000 Hz (default 96000)"},
    {"PanelConfig", "1 plays through the front panel (low byte; default 0)"},
    {"PcmBitDepth", "mix width, bits: 16, 24 or 32 (default 32)"},
    {"PhysPosDelta", "converter device: position lead, milliseconds (default 30)"},
    {"Pl2xParam", "matrix decoder: {on, mode, dimension, centre width, panorama} (a 20-byte record)"},
    {"PrmdtrActivate", "1 taps what the analog output plays for recording (low byte; default 0)"},
    {"QuorKeyHigh", "request channel: high word of the session key"},
    {"QuorKeyLow", "request channel: low word of the session key"},
    {"QuorSys", "1 answers the request channel's identity query (default 1)"},
    {"RecAntiPopDelayInterval", "record anti-pop delay, milliseconds (default the board's)"},
    {"RecSilenceForAntipop", "1 records silence during the record anti-pop delay (low byte; default the board's)"},
    {"RedirectMainPort", "converter device: 1 leaves the main endpoint alone (default 0)"},
    {"RolloffFactor", "3-D sound: distance roll-off scale (a 32-bit float's bits)"},
    {"RoomSize", "environment reverb: room size, 0 to 2 (default 1)"},
    {"SideRearXchg", "1 exchanges the side and back pairs"},
    {"SmartGpioVolume", "1 lets the front-panel codec follow the volume GPIO (default 1)"},
    {"SpDigitalOut",
     "S/PDIF output: 0 off (the mix at \"OutputFormat\"), 1 PCM 48000 Hz, 2 PCM 44100 Hz, 4 loop, 16 AC-3, 32 DTS, "
     "64 PCM 96000 Hz, 128 PCM 192000 Hz (default 64); with AC-3 or DTS the analog outputs are muted"},
    {"SpdifSwitchAssociate", "1 ties the S/PDIF switches together (low byte; default 1)"},
    {"SpeakerChangeMute", "1 mutes the outputs while the speakers change (default 0)"},
    {"SpeakerCompensation", "bass management: speaker compensation"},
    {"SpeakerConfig",
     "speakers: 1 headphones, 2 mono, 3 quad, 4 two speakers, 5 LCRS, 6 5.1, 7 7.1, 19 quad and 20 two speakers on a "
     "six-channel output (default 4; -s sets it)"},
    {"SpeakerSize", "bass management: speaker sizes (bit mask)"},
    {"SpkAntiPopDelayInterval", "speaker anti-pop delay, milliseconds (default the board's)"},
    {"TvTunerNameCD", "1 names the CD input \"TV tuner\" (default 0)"},
    {"VerifyRomSize", "flash programming: bytes to verify (default 0)"},
    {"VideoLinein1", "1 names the video input \"Line in 1\", 0 \"TV tuner\" (default 1)"},
    {"VirtConnID", "converter device: session id at the start, low 16 bits (default 0)"},
    {"VocalCancelLevel", "karaoke: vocal cancel level (default 50)"},
    {"VSpeakerPos", "virtual speakers: eight speaker positions (a 128-byte record)"},
    {"WaveInChangeMMDev", "wave-in device: which endpoint properties to rewrite (bit mask)"},
    {"WaveInChangeMMDevDone", "wave-in device: 1 once its endpoint properties were written"},
    {"WaveInDeviceState", "wave-in device: endpoint state to write (a 32-bit number)"},
    {"WaveInJackName", "wave-in device: endpoint jack name (text)"},
    {"WaveInMiniport", "1 installs the wave-in device (default 0)"},
    {"WaveInPortFirst", "1 installs the wave-in device before the analog one (default 0)"},
    {"WaveInPortName", "wave-in device: endpoint name (text)"},
    {"WaveOutVolL", "analog output: front left level, 1/65536 dB (0 is 0 dB, -393216 is -6 dB)"},
    {"WaveOutVolR", "analog output: front right level, 1/65536 dB"},
    {"RearVolL", "analog output: rear left level, 1/65536 dB"},
    {"RearVolR", "analog output: rear right level, 1/65536 dB"},
    {"SideVolL", "analog output: back left level, 1/65536 dB"},
    {"SideVolR", "analog output: back right level, 1/65536 dB"},
    {"WaveoutChannelsLimit", "most channels a wave-out stream may have, 2 to 8 (default 2)"},
    {"WexalDist0dB", "virtual speakers: distance of 0 dB (a 32-bit float's bits)"},
    {"ZindelMode", "voice changer: mode"},
    {"ZindelSupport", "1 offers the voice changer"},
    {"ZindelSupportStereoMix", "1 monitors the stereo mix for recording (default 0)"},
};

// Settings the driver reads that nothing it plays follows: the analog device's wave mute is a
// mixer control with nothing behind it.
const char *const kNoEffectOnSound[] = {"WaveOutMuteL", "WaveOutMuteR"};

bool HasNoEffectOnSound(const std::string &name) {
    for (const char *n : kNoEffectOnSound)
        if (strcasecmp(name.c_str(), n) == 0) return true;
    return false;
}

enum class ControlKind { kVolume, kMute, kSwitch, kSource };

struct Control {
    const char *name;
    const char *what;
    ControlKind kind;
};

// The mixer controls of the devices' topologies; each keeps its value as the control's name, the
// device's digit (none for the analog device) and L or R for the channel.
const Control kControls[] = {
    {"WaveOutVol", "wave playback volume", ControlKind::kVolume},
    {"WaveOutMute", "wave playback mute", ControlKind::kMute},
    {"LineInVol", "line input playback volume", ControlKind::kVolume},
    {"LineInMute", "line input playback mute", ControlKind::kMute},
    {"AuxVol", "aux input playback volume", ControlKind::kVolume},
    {"AuxMute", "aux input playback mute", ControlKind::kMute},
    {"CDVol", "CD input playback volume", ControlKind::kVolume},
    {"CDMute", "CD input playback mute", ControlKind::kMute},
    {"MicVol", "microphone playback volume", ControlKind::kVolume},
    {"MicMute", "microphone playback mute", ControlKind::kMute},
    {"MicBoost", "microphone boost", ControlKind::kSwitch},
    {"FrontMicBoost", "front microphone boost", ControlKind::kSwitch},
    {"MicSel", "front microphone select", ControlKind::kSwitch},
    {"PcBeepVol", "PC beep volume", ControlKind::kVolume},
    {"PcBeepMute", "PC beep mute", ControlKind::kMute},
    {"VideoVol", "video input playback volume", ControlKind::kVolume},
    {"VideoMute", "video input playback mute", ControlKind::kMute},
    {"PhoneVol", "phone input playback volume", ControlKind::kVolume},
    {"PhoneMute", "phone input playback mute", ControlKind::kMute},
    {"MasterVol", "master volume (above 0 dB counts as 0 dB)", ControlKind::kVolume},
    {"MasterMute", "master mute", ControlKind::kMute},
    {"MasterLoudness", "loudness", ControlKind::kSwitch},
    {"RecordSel", "record source", ControlKind::kSource},
    {"InputLineInVol", "line input recording volume", ControlKind::kVolume},
    {"InputAuxVol", "aux input recording volume", ControlKind::kVolume},
    {"InputCDVol", "CD input recording volume", ControlKind::kVolume},
    {"InputMicVol", "microphone recording volume", ControlKind::kVolume},
    {"InputVideoVol", "video input recording volume", ControlKind::kVolume},
    {"InputPhoneVol", "phone input recording volume (the S/PDIF output path's mute keeps its value here too)",
     ControlKind::kVolume},
    {"InputSpdifVol", "S/PDIF input recording volume", ControlKind::kVolume},
    {"InputWaveOutVol", "wave recording volume", ControlKind::kVolume},
    {"InputSMixVol", "stereo mix recording volume", ControlKind::kVolume},
    {"InputAltVol", "alternate input recording volume", ControlKind::kVolume},
    {"InputFrontMicxVol", "front microphone recording volume", ControlKind::kVolume},
    {"InputMMixVol", "mono mix recording volume", ControlKind::kVolume},
    {"RearVol", "rear pair volume", ControlKind::kVolume},
    {"CentreLfeVol", "centre/LFE volume", ControlKind::kVolume},
    {"SideVol", "side pair volume", ControlKind::kVolume},
    {"RearMute", "rear pair mute", ControlKind::kMute},
    {"CentrelfeMute", "centre/LFE mute", ControlKind::kMute},
    {"SideMute", "side pair mute", ControlKind::kMute},
    {"InputLineInMonitor", "line input monitor", ControlKind::kSwitch},
    {"InputAuxMonitor", "aux input monitor", ControlKind::kSwitch},
    {"InputCdMonitor", "CD input monitor", ControlKind::kSwitch},
    {"InputMicMonitor", "microphone monitor", ControlKind::kSwitch},
    {"InputVideoMonitor", "video input monitor", ControlKind::kSwitch},
    {"InputPhoneMonitor", "phone input monitor", ControlKind::kSwitch},
    {"InputSpdifMonitor", "S/PDIF input monitor", ControlKind::kSwitch},
    {"InputStereoMixMonitor", "stereo mix monitor", ControlKind::kSwitch},
    {"InputFrontMicMonitor", "front microphone monitor", ControlKind::kSwitch},
    {"SpdifSignal", "S/PDIF output signal", ControlKind::kSwitch},
    {"SpdifLoop", "S/PDIF input looped to the output", ControlKind::kSwitch},
    {"SpdifVaild", "S/PDIF input valid", ControlKind::kSwitch},
    {"SpdifReverse", "S/PDIF reverse", ControlKind::kSwitch},
    {"SpdifInSel2", "second S/PDIF input select", ControlKind::kSwitch},
    {"InputWaveVol", "S/PDIF output path selector", ControlKind::kSwitch},
    {"MonoOutVol", "mono output volume", ControlKind::kVolume},
    {"Ac3Mute", "AC-3 output mute", ControlKind::kMute},
};

const char *KindUnit(ControlKind kind) {
    switch (kind) {
    case ControlKind::kVolume: return "1/65536 dB (0 is 0 dB, -393216 is -6 dB)";
    case ControlKind::kMute: return "1 muted, 0 plays";
    case ControlKind::kSwitch: return "1 on, 0 off";
    case ControlKind::kSource:
        return "the multiplexer input: 1 line in, 2 aux, 3 CD, 4 microphone, 5 video, 6 phone, 8 wave out";
    }
    return "";
}

const char *DeviceOf(const std::string &digits) {
    if (digits.empty()) return "analog device";
    if (digits == "1") return "digital device";
    if (digits == "3") return "wave-in device";
    if (digits == "4") return "converter device";
    return nullptr;
}

bool SameName(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// "board A", "boards A and B", "boards A, B and C".
std::string BoardList(uint32_t mask) {
    std::vector<std::string> names;
    const std::vector<machine::card::BoardDescription> &boards = machine::card::Boards();
    for (size_t i = 0; i < boards.size() && i < 32; ++i)
        if (mask & (1u << i)) names.push_back(boards[i].name);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return (names.size() == 1 ? "board " : "boards ") + text;
}

uint32_t AllBoards() {
    const size_t count = machine::card::Boards().size();
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

}  // namespace

const std::vector<DriverSetting> &DriverSettings() { return kSettings; }

const DriverSetting *FindDriverSetting(const std::string &name) {
    for (const DriverSetting &s : kSettings)
        if (SameName(name, s.name)) return &s;
    return nullptr;
}

std::string SettingMeaning(const std::string &name) {
    for (const Meaning &m : kMeanings)
        if (SameName(name, m.name)) return m.text;
    // A mixer control: its name, the device's digits, then L or R (or nothing for one channel).
    for (const Control &c : kControls) {
        const size_t length = std::strlen(c.name);
        if (name.size() < length || strncasecmp(name.c_str(), c.name, length) != 0) continue;
        std::string rest = name.substr(length);
        std::string channel = "one value for both channels";
        if (!rest.empty() && (rest.back() == 'L' || rest.back() == 'R')) {
            channel = rest.back() == 'L' ? "left" : "right";
            rest.pop_back();
        }
        const char *device = DeviceOf(rest);
        if (device == nullptr) continue;
        return std::string(device) + ": " + c.what + ", " + channel + "; " + KindUnit(c.kind) +
               (HasNoEffectOnSound(name) ? "; the mixer keeps it, the output does not follow it" : "");
    }
    return "";
}

std::string SettingWarning(const std::string &name, const machine::card::BoardDescription *board) {
    const DriverSetting *known = FindDriverSetting(name);
    if (known == nullptr) {
        const DriverSetting *left = FindDriverSetting(name + "L");
        const DriverSetting *right = FindDriverSetting(name + "R");
        if (left != nullptr && right != nullptr) {
            return "the driver reads no setting \"" + name + "\": it keeps the left and right channels as \"" +
                   left->name + "\" and \"" + right->name + "\"; it is stored all the same";
        }
        return "the driver reads no setting \"" + name +
               "\" when it starts and plays (--list-settings lists those it reads); it is stored all the same";
    }
    if (HasNoEffectOnSound(name)) {
        return "the driver reads \"" + std::string(known->name) +
               "\" but nothing it plays follows it (the mixer keeps the value)";
    }
    const std::vector<machine::card::BoardDescription> &boards = machine::card::Boards();
    if (board == nullptr || board < boards.data() || board >= boards.data() + boards.size()) return "";
    const size_t index = size_t(board - boards.data());
    if (index < 32 && !(known->boards & (1u << index))) {
        return "the driver on board " + std::string(board->name) + " does not read \"" + known->name +
               "\" (on " + BoardList(known->boards) + " it does); it is stored all the same";
    }
    return "";
}

void PrintDriverSettings(std::ostream &out) {
    out << "The settings the driver reads from its \"Settings\" key when it starts and plays. --set NAME=VALUE\n"
           "stores a 32-bit number under NAME before the start.\n";
    for (const DriverSetting &s : kSettings) {
        out << "  " << std::left << std::setw(26) << s.name << std::right << " " << SettingMeaning(s.name);
        if (s.text) {
            out << " [text: --set cannot set it]";
        } else if (s.bytes < 4) {
            out << " [" << s.bytes << (s.bytes == 1 ? " byte" : " bytes") << ": the low ones of the value]";
        } else if (s.bytes > 4) {
            out << " [" << s.bytes << " bytes: --set replaces the first 4]";
        }
        if (s.boards != AllBoards()) {
            // Whichever is shorter: the boards that read it, or those that do not.
            const uint32_t others = AllBoards() & ~s.boards;
            if (std::popcount(s.boards) <= std::popcount(others))
                out << " [" << BoardList(s.boards) << " only]";
            else
                out << " [not on " << BoardList(others) << "]";
        }
        out << "\n";
    }
}

}  // namespace klevra::play
