// Runs its scope at DISPATCH_LEVEL, as the render period does.
#pragma once
#include <wdm.h>

namespace testnodes {

class AtDispatch {
public:
    AtDispatch() { KeRaiseIrql(DISPATCH_LEVEL, &old_); }
    ~AtDispatch() { KeLowerIrql(old_); }
    AtDispatch(const AtDispatch &) = delete;
    AtDispatch &operator=(const AtDispatch &) = delete;

private:
    KIRQL old_;
};

}  // namespace testnodes
