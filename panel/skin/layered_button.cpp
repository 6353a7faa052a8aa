#include "layered_button.h"

void CLayeredButton::LoadDefaultSkin() {}

void CLayeredButton::ReleaseDefaultSkin() {}
