// The layered push button of the skin, drawn from one set of default images shared by every
// instance.
#pragma once

class CLayeredButton {
public:
    // The shared default images: made once the skin root is known (start-up), deleted at exit.
    static void LoadDefaultSkin();
    static void ReleaseDefaultSkin();
};
