// The same names again with the same values (other spellings), and a name that another namespace
// qualifies: none of them is a second value.
namespace {
const unsigned char kRegRate = 20;
const unsigned long kNodeRecordSel = 0x17;
const float kScale = 1.0f / 32768.0f;
}  // namespace
namespace dts {
constexpr unsigned kBurstBytes = 2048;
}
const double kScaleAgain = 1.0 / 32768;
void Run() {
    const int kLocal = 3;  // a function's own constant is not vocabulary
    (void)kLocal;
}
