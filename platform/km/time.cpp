// Time on the machine's virtual clock, delays, and port I/O.
#include <atomic>

#include "control.h"
#include "kernel_internal.h"
#include "machine/bus.h"
#include "machine/scheduler.h"
#include "machine/wall_clock.h"

namespace km {
namespace {

constexpr uint64_t kSystemTimeBase = machine::kSystemTimeAtBoot;
constexpr ULONG kTimeIncrement = 156250;  // the default clock tick, 15.625 ms
constexpr ULONG kFinestResolution = 5000;

std::mutex g_resolution_lock;
int g_resolution_requests = 0;
ULONG g_resolution = kTimeIncrement;

uint64_t Now() { return machine::Scheduler::Current().Now(); }

}  // namespace

uint64_t SystemTimeBase() { return kSystemTimeBase; }

uint64_t DeadlineFromTimeout(const LARGE_INTEGER *timeout) {
    if (!timeout) return kForever;
    uint64_t now = Now();
    LONGLONG t = timeout->QuadPart;
    if (t < 0) {
        uint64_t delta = uint64_t(-(t + 1)) + 1;
        if (delta > (kForever - now) / 100) return kForever - 1;
        return now + delta * 100;
    }
    if (uint64_t(t) <= kSystemTimeBase) return now;
    uint64_t since_start = uint64_t(t) - kSystemTimeBase;
    if (since_start > (kForever - 1) / 100) return kForever - 1;
    uint64_t when = since_start * 100;
    return when < now ? now : when;
}

void ResetTime() {
    std::lock_guard<std::mutex> g(g_resolution_lock);
    g_resolution_requests = 0;
    g_resolution = kTimeIncrement;
}

int TimerResolutionRequests() {
    std::lock_guard<std::mutex> g(g_resolution_lock);
    return g_resolution_requests;
}

}  // namespace km

using km::Fatal;

ULONGLONG KeQueryInterruptTime(void) { return km::Now() / 100; }

void KeQuerySystemTime(PLARGE_INTEGER CurrentTime) {
    CurrentTime->QuadPart = LONGLONG(km::kSystemTimeBase + km::Now() / 100);
}

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency) {
    if (PerformanceFrequency) PerformanceFrequency->QuadPart = 10000000;
    LARGE_INTEGER counter;
    counter.QuadPart = LONGLONG(km::Now() / 100);
    return counter;
}

void KeQueryTickCount(PLARGE_INTEGER TickCount) {
    TickCount->QuadPart = LONGLONG(km::Now() / (uint64_t(km::kTimeIncrement) * 100));
}

ULONG KeQueryTimeIncrement(void) { return km::kTimeIncrement; }

void KeStallExecutionProcessor(ULONG MicroSeconds) {
    machine::Scheduler::Current().Stall(uint64_t(MicroSeconds) * machine::kMicrosecond);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER Interval) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > APC_LEVEL) Fatal("KeDelayExecutionThread at %s (IRQL %u)", km::IrqlName(irql), irql);
    if (!Interval) Fatal("KeDelayExecutionThread without an interval");
    uint64_t deadline = km::DeadlineFromTimeout(Interval);
    // A wait on an event that nobody sets: pumps the machine (or blocks) until the deadline.
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    LARGE_INTEGER relative;
    relative.QuadPart = -LONGLONG((deadline - km::Now()) / 100);
    if (relative.QuadPart == 0) return STATUS_SUCCESS;
    KeWaitForSingleObject(&never, DelayExecution, KernelMode, FALSE, &relative);
    return STATUS_SUCCESS;
}

ULONG ExSetTimerResolution(ULONG DesiredTime, BOOLEAN SetResolution) {
    std::lock_guard<std::mutex> g(km::g_resolution_lock);
    if (SetResolution) {
        km::g_resolution_requests++;
        ULONG wanted = DesiredTime < km::kFinestResolution ? km::kFinestResolution : DesiredTime;
        if (wanted < km::g_resolution) km::g_resolution = wanted;
    } else if (km::g_resolution_requests > 0 && --km::g_resolution_requests == 0) {
        km::g_resolution = km::kTimeIncrement;
    }
    return km::g_resolution;
}

// ---- Port I/O -----------------------------------------------------------------------------------

namespace {
uint32_t PortNumber(const void *port) { return uint32_t(reinterpret_cast<uintptr_t>(port)); }
}  // namespace

UCHAR READ_PORT_UCHAR(PUCHAR Port) { return UCHAR(machine::IoSpace::Current().Read(PortNumber(Port), 1)); }
USHORT READ_PORT_USHORT(PUSHORT Port) { return USHORT(machine::IoSpace::Current().Read(PortNumber(Port), 2)); }
ULONG READ_PORT_ULONG(PULONG Port) { return ULONG(machine::IoSpace::Current().Read(PortNumber(Port), 4)); }
void WRITE_PORT_UCHAR(PUCHAR Port, UCHAR Value) { machine::IoSpace::Current().Write(PortNumber(Port), 1, Value); }
void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value) { machine::IoSpace::Current().Write(PortNumber(Port), 2, Value); }
void WRITE_PORT_ULONG(PULONG Port, ULONG Value) { machine::IoSpace::Current().Write(PortNumber(Port), 4, Value); }
