// Shared inside the framework: the window half's temporary objects, deleted with the GDI ones.
#pragma once

void AfxDeleteTempWindowMaps();
void AfxDeleteTempMenuMaps();
