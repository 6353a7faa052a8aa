// The waveform devices the audio stack offers over the machine's wave filters, and one stream on
// such a device: a pin of the filter opened with the client's format, fed from (or emptying into)
// the client as the driver's cyclic buffer moves. waveOut/waveIn, DirectSound and the audio
// clients all play and record through it.
#pragma once
#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pcsim {
class KsFilter;
class KsPin;
}  // namespace pcsim

namespace mmaudio {

struct WaveDevice {
    std::u16string path;       // the wave filter's interface path
    std::u16string reference;  // its reference string ("AA_Wave")
    std::string name;          // what the device's caps show
    ULONG pin = 0;             // the PCM pin that plays (render) or records (capture)
    bool render = true;
    std::string module;        // the driver's file name ("klevra.sys")
    ULONG instances = 1;       // streams the pin takes at once: more than one mixes in the driver
};

// The machine's waveform devices of one direction, in the order their filters registered.
std::vector<WaveDevice> WaveDevices(bool render);

// The GUID that names a device of one direction to DirectSound and the device enumerations.
GUID DeviceGuid(const std::u16string &path, bool render);

// A PCM or extensible format the stack can hand to a pin: false for a malformed one.
bool WellFormed(const WAVEFORMATEX *format);

class WaveStream {
public:
    enum class OpenResult { kOk, kNoDevice, kBadFormat, kBusy };
    // Opens the device's pin with the format; nothing opened unless kOk.
    static OpenResult Open(const WaveDevice &device, const WAVEFORMATEX *format, std::unique_ptr<WaveStream> *stream);
    ~WaveStream();  // stops and closes the pin
    WaveStream(const WaveStream &) = delete;
    WaveStream &operator=(const WaveStream &) = delete;

    // Render: asked for data as room appears in the cyclic buffer; returns bytes given (the rest
    // is silence). Capture: handed what was recorded. Called on the machine's deferred-call path.
    void SetRenderSource(std::function<ULONG(BYTE *data, ULONG bytes)> source);
    void SetCaptureSink(std::function<void(const BYTE *data, ULONG bytes)> sink);

    bool Run();
    bool Pause();
    bool Stop();  // positions back to zero
    bool Running() const { return running_; }
    // Bytes the card played (render) or recorded (capture) since the last Stop.
    uint64_t BytesMoved() const;
    // The cyclic buffer's size: how far ahead of the card the data is taken.
    ULONG BufferBytes() const;
    pcsim::KsPin &Pin() { return *pin_; }
    pcsim::KsFilter &Filter() { return *filter_; }

private:
    WaveStream() = default;
    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
    bool running_ = false;
};

}  // namespace mmaudio
