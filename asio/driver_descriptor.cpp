#include "driver_descriptor.h"

#include "asio_drv.h"

namespace {

// {71E563B9-2BEB-4AF6-9F4B-2629AC49314F}
const CLSID CLSID_AsioVad = {0x71E563B9, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};
// {71E563CA-2BEB-4AF6-9F4B-2629AC49314F}
const CLSID CLSID_AsioAc97 = {0x71E563CA, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};
// {71E563CB-2BEB-4AF6-9F4B-2629AC49314F}
const CLSID CLSID_AsioPcix = {0x71E563CB, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};
// {0F04EF09-C96A-4B3C-9592-28BF68C4E125}
const CLSID CLSID_AsioKesso = {0x0F04EF09, 0xC96A, 0x4B3C, {0x95, 0x92, 0x28, 0xBF, 0x68, 0xC4, 0xE1, 0x25}};
// {71E563CC-2BEB-4AF6-9F4B-2629AC49314F}
const CLSID CLSID_AsioUsb = {0x71E563CC, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};

// {E5E2024A-84FE-4230-85A1-A62A55B8E571}
const GUID PropSet_Vad = {0xE5E2024A, 0x84FE, 0x4230, {0x85, 0xA1, 0xA6, 0x2A, 0x55, 0xB8, 0xE5, 0x71}};
// {695BB157-938F-4DF0-B0C3-F09892E85F12}
const GUID PropSet_Ac97 = {0x695BB157, 0x938F, 0x4DF0, {0xB0, 0xC3, 0xF0, 0x98, 0x92, 0xE8, 0x5F, 0x12}};
// {51D0011F-CC76-4A8B-9098-D637D44B60CD}
const GUID PropSet_Pcix = {0x51D0011F, 0xCC76, 0x4A8B, {0x90, 0x98, 0xD6, 0x37, 0xD4, 0x4B, 0x60, 0xCD}};
// {F048A425-D1F0-4E1B-AADE-22C4374918F0}: the card's own control set, whose item 1 identifies it.
const GUID PropSet_Kesso = {0xF048A425, 0xD1F0, 0x4E1B, {0xAA, 0xDE, 0x22, 0xC4, 0x37, 0x49, 0x18, 0xF0}};
// {3C75BE6E-9FE2-497E-B1B1-576B507E1EC9}
const GUID PropSet_Usb = {0x3C75BE6E, 0x9FE2, 0x497E, {0xB1, 0xB1, 0x57, 0x6B, 0x50, 0x7E, 0x1E, 0xC9}};

}  // namespace

const AsioDriverDescriptor g_AsioDrivers[kAsioDriverCount] = {
    {CAsioDrv::CreateInstance, &CLSID_AsioVad, "VAD", "Vantrel VAD ASIO (64)", "Apartment", 3, &PropSet_Vad},
    {CAsioDrv::CreateInstance, &CLSID_AsioAc97, "AC97", "Vantrel AC97 ASIO (64)", "Apartment", 0, &PropSet_Ac97},
    {CAsioDrv::CreateInstance, &CLSID_AsioPcix, "PCIX", "Vantrel Talvine ASIO (64)", "Apartment", 0, &PropSet_Pcix},
    {CAsioDrv::CreateInstance, &CLSID_AsioKesso, "KESSO", "Orlant Kesso ASIO (64)", "Apartment", 0, &PropSet_Kesso},
    {CAsioDrv::CreateInstance, &CLSID_AsioUsb, "USB", "Vantrel USB ASIO (64)", "Apartment", 0, &PropSet_Usb},
};

const AsioDriverDescriptor *FindAsioDriver(REFCLSID clsid) {
    for (const AsioDriverDescriptor &row : g_AsioDrivers)
        if (IsEqualCLSID(clsid, *row.clsid)) return &row;
    return nullptr;
}
