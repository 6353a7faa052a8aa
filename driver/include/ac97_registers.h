// The registers of the AC'97 codecs on the controller's AC'97 link, by their AC'97 addresses.
#pragma once
#include <wdm.h>

const UCHAR kAc97MasterVolume = 0x02;
const UCHAR kAc97HeadphoneVolume = 0x04;
const UCHAR kAc97PcBeepVolume = 0x0A;
const UCHAR kAc97MicVolume = 0x0E;
const UCHAR kAc97LineInVolume = 0x10;
const UCHAR kAc97CdVolume = 0x12;
const UCHAR kAc97VideoVolume = 0x14;
const UCHAR kAc97AuxVolume = 0x16;
const UCHAR kAc97PcmOutVolume = 0x18;
const UCHAR kAc97RecordSelect = 0x1A;
const UCHAR kAc97RecordGain = 0x1C;
const UCHAR kAc97ExtendedControl = 0x2A;
const UCHAR kAc97SpdifControl = 0x3A;
const UCHAR kAc97Vendor62 = 0x62;
const UCHAR kAc97Vendor64 = 0x64;
const UCHAR kAc97Vendor6A = 0x6A;
const UCHAR kAc97Vendor70 = 0x70;
const UCHAR kAc97Vendor72 = 0x72;
const UCHAR kAc97GpioVolume = 0x7A;
const UCHAR kAc97VendorId1 = 0x7C;
const UCHAR kAc97VendorId2 = 0x7E;
