// The skinned button: image buttons, check boxes and radio buttons drawn from skin images, some
// of them shared by every button of a style.
#pragma once

class CxSkinButton {
public:
    // The shared images of the default style and of style 7, made once at start-up.
    static void LoadSharedImages();
};
