// The events a driver signals to a user-mode process, as tests look at them.
#pragma once
#include <gtest/gtest.h>

#include <wdm.h>

#include "km/io/user_client.h"
#include "machine/process.h"

namespace testnodes {

// Whether the process's event is set; clears it for the next look.
inline bool TakeUserEventSet(machine::Process &process, HANDLE handle) {
    PKEVENT event = km::io::ReferenceUserEvent(process, handle);
    EXPECT_NE(event, nullptr);
    if (event == nullptr) return false;
    const bool set = KeReadStateEvent(event) != 0;
    KeClearEvent(event);
    ObDereferenceObject(event);
    return set;
}

}  // namespace testnodes
