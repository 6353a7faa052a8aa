namespace {
const unsigned long kNodeRecordSel = 0x17;  // agrees
constexpr unsigned long kNodeMasterVol{21};  // disagrees
}  // namespace
