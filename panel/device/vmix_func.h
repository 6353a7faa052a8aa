// The binding of the board's audio-endpoint DLL "KessoVmix.dll".
#pragma once
#include <windows.h>

class CVMixFunc {
public:
    // Closes the DLL's main handle and frees the DLL, once, at the application's exit.
    static void Release();

private:
    static HMODULE s_hModule;
};
