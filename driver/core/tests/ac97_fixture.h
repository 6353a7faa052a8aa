// The chip machine with the driver's AC'97 codec objects and mixer controls in place, so node
// changes land in the simulated AC'97 codecs, the board's front end and the controller registers.
#pragma once
#include "ac97_codec.h"
#include "chip_fixture.h"
#include "dsp_object.h"
#include "mixer_controls.h"

namespace adaptertest {

class Ac97Machine : public ChipMachine {
protected:
    Ac97Machine() {
        AdapterPieces &c = g_adapterPieces;
        c.CreateCodecAc97 = kDriverAdapterPieces.CreateCodecAc97;
        c.CreateMixerControls = kDriverAdapterPieces.CreateMixerControls;
        c.BindControlNode = kDriverAdapterPieces.BindControlNode;
        c.GetMixerNode = kDriverAdapterPieces.GetMixerNode;
        c.GetControlNodeValue = kDriverAdapterPieces.GetControlNodeValue;
        c.RegisterNodeHandlers = kDriverAdapterPieces.RegisterNodeHandlers;
    }

    // Boots the board; the GPIO lines become outputs as the hardware start-up (a stand-in here)
    // would make the driven ones, so register 0xA6 reads back what the driver wrote.
    void Boot(const char *board) {
        ChipMachine::Boot(board);
        Controller().PortWrite(0xA8, 2, 0xFFFF);
    }

    // The simulated AC'97 codec's register.
    uint16_t Ac97(int codec, uint8_t reg) { return Card().links().Ac97().Codec(codec).Reg(reg); }
    machine::card::chips::Ac97Codec &Ac97Chip(int codec) { return Card().links().Ac97().Codec(codec); }
    uint32_t Reg(uint32_t offset, int size = 1) { return Controller().PortRead(offset, size); }

    IDspObject *Mixer() { return static_cast<IDspObject *>(Adapter()->MixerControls()); }
    IDspObject *Ac97Mixer() { return static_cast<IDspObject *>(Adapter()->Ac97MixerControls()); }
    // A control node's left value as the topology hands it to a listener.
    NTSTATUS Set(ULONG node, LONG value, IDspObject *object = nullptr) {
        return (object != nullptr ? object : Mixer())->SetValues(&value, nullptr, node);
    }
    NTSTATUS SetRight(ULONG node, LONG value, IDspObject *object = nullptr) {
        return (object != nullptr ? object : Mixer())->SetValues(nullptr, &value, node);
    }
    UCHAR RecordCode() { return Adapter()->RecordChannelCode(); }
    // Lets the record anti-pop delay run out: its callback ends it, the next start begins it again.
    void LetRecordAntiPopEnd() {
        scheduler_.Advance(machine::Nanoseconds(Adapter()->AntiPopDelay(kAntiPopRecord) * 100) +
                           10 * machine::kMillisecond);
    }
    // The record anti-pop delay is running (its callback is on the periodic timer).
    bool RecordAntiPopRunning() { return Adapter()->AntiPopCookie(kAntiPopRecord) != -1; }
};

}  // namespace adaptertest
