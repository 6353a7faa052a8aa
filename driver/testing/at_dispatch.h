// Runs its scope at DISPATCH_LEVEL, as the render period does.
#pragma once
#include <wdm.h>

namespace testnodes {

class AtDispatch {
public:
    AtDispatch() { KeRaiseIrql(DISPATCH_LEVEL, &m_Old); }
    ~AtDispatch() { KeLowerIrql(m_Old); }
    AtDispatch(const AtDispatch &) = delete;
    AtDispatch &operator=(const AtDispatch &) = delete;

private:
    KIRQL m_Old;
};

}  // namespace testnodes
