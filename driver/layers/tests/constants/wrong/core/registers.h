#pragma once
const unsigned char kRegRate = 0x14;
enum NodeId : unsigned long {
    kNodeRecordSel = 23,
    kNodeMasterVol = 20,
};
