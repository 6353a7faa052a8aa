// The card's audio controller behind its 256-byte I/O window: the register file, the interrupt
// status and mask, the GPIO lines, the S/PDIF input state and the six DMA engines.
//
// Every access first brings the running engines up to the current virtual time, so positions and
// status read at any moment are exact; between accesses each running engine has one scheduler
// event at its next period end. The interrupt line is raised while status AND mask is non-zero.
// A source latches its event only while its mask bit is set, and clearing the mask bit drops the
// latched event (the driver acknowledges by masking, never by writing the status).
#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "boards.h"
#include "capture.h"
#include "dma_engine.h"
#include "links.h"
#include "loop_cable.h"
#include "machine/bus.h"
#include "machine/scheduler.h"
#include "signal.h"
#include "trace.h"

namespace machine::card {

class Controller : public PortDevice, public ControllerEvents, private EngineIo {
public:
    Controller(const BoardDescription &board, Scheduler &scheduler, uint32_t vector);
    ~Controller() override;
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    // PortDevice: offsets within the window.
    uint32_t PortRead(uint32_t offset, int size) override;
    void PortWrite(uint32_t offset, int size, uint32_t value) override;
    // ControllerEvents: link models latch their events here (0x1000 MPU-401 receive).
    void LatchStatus(uint16_t bits) override;

    // Power-on state: every register at its default, engines stopped, no event latched.
    void Reset();

    // Ports for which links->Handles() is true go to the link models; nullptr detaches.
    void AttachLinks(LinkPorts *links);
    void AttachGpioWiring(GpioWiring *wiring);
    // The ADC in front of the first two record engines; nullptr detaches (they record silence).
    void AttachRecordPath(RecordPath *path);

    // Test hooks for what the outside world drives.
    // Levels on the GPIO lines (0xA6) from outside; a change on an input line enabled in 0xAA
    // raises 0x0800.
    void SetGpioInputs(uint16_t levels);
    uint16_t GpioInputs() const;
    // The input-only lines of 0xA4; a change on a line enabled in 0xA5 raises 0x0800.
    void SetInputs(uint8_t levels);
    // Plugs or unplugs the jack on the line the board wires it to.
    void SetJack(bool plugged);
    struct SpdifInput {
        bool present = false;
        uint32_t rate = 48000;
    };
    // index 0 or 1. A change of the selected input sets 0x71 bit 7 and raises 0x0100.
    void SetSpdifInput(unsigned index, SpdifInput input);
    // What input index carries while present (silence until set). The third record engine records
    // the selected input: at its rate while present, at the first record engine's clock (and
    // silence) while not.
    void SetSpdifSignal(unsigned index, Signal signal);
    // Feeds a record engine a signal of its own in place of what the board's record path gives it.
    void SetRecordSource(Engine engine, Signal signal);
    // A loop cable on the line output: the front pair the eight-channel engine plays goes into it,
    // each frame at its time, and the ADC's frames are read from it at theirs. nullptr unplugs.
    void ConnectLoopCable(std::shared_ptr<LoopCable> cable);

    // What the playback engines read. The S/PDIF stream carries the S/PDIF engine's bytes, or the
    // front pair of the eight-channel engine while 0xC0 bit 5 routes it there.
    PcmCapture Capture(Engine engine);
    // What the analog outputs carried: the eight-channel engine's samples, each stereo pair
    // silent while its bit of 0xC0 bits 0-3 (bit 0 the front pair) mutes it.
    PcmCapture AnalogOutput();
    SpdifCapture SpdifOutput();
    void ClearCaptures();
    void SetCaptureEnabled(bool enabled);

    DmaError EngineError(Engine engine);
    bool LineRaised() const;
    const BoardDescription &Board() const { return board_; }
    std::vector<TraceEntry> Trace() const { return trace_.Snapshot(); }

private:
    struct Register;
    using ReadHook = uint32_t (Controller::*)(const Register &, uint32_t stored);
    using WriteHook = void (Controller::*)(const Register &, uint32_t old, uint32_t written);
    struct Register {
        const char *name;
        uint8_t offset;
        uint8_t size;
        uint32_t reset;
        uint32_t write_mask;
        uint32_t w1c_mask;
        ReadHook on_read;
        WriteHook on_write;
    };
    static const std::vector<Register> &Registers();

    uint32_t Stored(const Register &r) const;
    void Store(const Register &r, uint32_t value);
    uint32_t Reg(uint8_t offset, int size) const;
    void WriteMasked(const Register &r, uint32_t value, uint32_t enables);

    // Register hooks.
    uint32_t ReadEngineAddress(const Register &r, uint32_t stored);
    void WriteEngineAddress(const Register &r, uint32_t old, uint32_t written);
    void WriteEngineCount(const Register &r, uint32_t old, uint32_t written);
    void WriteDmaStart(const Register &r, uint32_t old, uint32_t written);
    void WriteDmaReset(const Register &r, uint32_t old, uint32_t written);
    void WriteIrqMask(const Register &r, uint32_t old, uint32_t written);
    uint32_t ReadSpdifInStatus(const Register &r, uint32_t stored);
    uint32_t ReadSpdifInRate(const Register &r, uint32_t stored);
    uint32_t ReadSpdifInRateCode(const Register &r, uint32_t stored);
    uint32_t ReadInputs(const Register &r, uint32_t stored);
    uint32_t ReadGpioData(const Register &r, uint32_t stored);
    void WriteGpio(const Register &r, uint32_t old, uint32_t written);
    uint32_t ReadAc97Presence(const Register &r, uint32_t stored);
    uint32_t ReadOutputConfig(const Register &r, uint32_t stored);
    uint32_t ReadRevision(const Register &r, uint32_t stored);

    void UpdateIrq();
    void Latch(uint16_t bits);
    uint16_t InputLevels() const;
    const SpdifInput &SelectedSpdifInput() const;

    EngineFormat FormatOf(Engine engine) const;
    void SyncEngines();
    void Reschedule(Engine engine);
    void RescheduleAll();
    void OnPeriodEvent(Engine engine);
    void OnPlayed(Engine engine, const uint8_t *bytes, size_t length, const EngineFormat &format) override;
    void OnRecord(Engine engine, uint8_t *bytes, size_t length, const EngineFormat &format) override;
    void AppendSpdif(const uint8_t *bytes, size_t length, uint32_t rate);
    // The time of frame k of the `frames` an engine moves in this sync.
    Nanoseconds FrameTime(size_t k, size_t frames, uint32_t rate) const;
    void FeedLoop(const uint8_t *bytes, size_t length, const EngineFormat &format);
    // The multichannel engine's front pair to the record codec's link input.
    void SendFrontPair(const uint8_t *bytes, size_t length, const EngineFormat &format);
    void TraceEvent(TraceKind kind, uint32_t a, uint32_t b = 0, uint32_t c = 0);

    const BoardDescription &board_;
    Scheduler &scheduler_;
    const uint32_t vector_;
    mutable std::recursive_mutex lock_;

    std::array<uint8_t, 256> regs_{};
    std::array<int16_t, 256> register_at_{};  // index into Registers(), -1 for plain bytes
    bool line_ = false;
    uint16_t gpio_inputs_ = 0;
    uint8_t inputs_ = 0;
    std::array<SpdifInput, 2> spdif_in_{};
    std::array<Signal, 2> spdif_signal_{};

    std::array<DmaEngine, kEngineCount> engines_;
    std::array<Scheduler::EventId, kEngineCount> events_{};
    std::array<Signal, kEngineCount> sources_{};
    std::array<uint64_t, kEngineCount> source_frames_{};
    std::array<bool, kEngineCount> source_set_{};
    RecordPath *record_path_ = nullptr;
    std::shared_ptr<LoopCable> loop_;
    Nanoseconds sync_now_ = 0;  // the time the engines are being brought up to
    std::array<PcmCapture, kEngineCount> captures_{};
    PcmCapture analog_out_;
    SpdifCapture spdif_out_;
    bool capture_enabled_ = true;

    LinkPorts *links_ = nullptr;
    GpioWiring *wiring_ = nullptr;
    TraceRing trace_;
};

}  // namespace machine::card
