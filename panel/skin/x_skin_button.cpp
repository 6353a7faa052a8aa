#include "x_skin_button.h"

void CxSkinButton::LoadSharedImages() {}
