// Whether GDI+ is started: objects made outside GdiplusStartup/GdiplusShutdown fail.
#pragma once

namespace Gdiplus {
bool IsStarted();
}
