// The converter chips and the record front end on the card's two-wire bus and serial port, by the
// addresses the card gives them, and the control byte that sends a serial frame to each.
#pragma once
#include <wdm.h>

const UCHAR kChipAddress1796 = 0x98;  // the first '1796' DAC; each further DAC of a four-DAC board is 2 above
const UCHAR kChipAddress1796Third = 0x9C;  // also set up on the '1796'+'4362' board
const UCHAR kChipAddress4245 = 0x9E;
const UCHAR kChipAddress4398 = 0x9E;
const UCHAR kChipAddress4362 = 0x30;
const UCHAR kChipAddressFrontEnd = 0x34;  // the two-wire record front end of the HDMI boards

const UCHAR kSerialControl4245 = 0x8F;
const UCHAR kSerialControl4362 = 0x9F;
const UCHAR kSerialControlFrontEnd = 0x11;  // the relay boards' front end, on the serial port
