// A host streaming through the driver on the started card: the kernel link that init opens, the
// rings that createBuffers maps, the worker that moves samples between them and the host's halves,
// and what the card plays and records meanwhile.
#include <cmath>
#include <cstdio>
#include <vector>

#include "asio/host.h"
#include "machine/card/card.h"
#include "machine/device_interfaces.h"
#include <cstring>
#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

using machine::card::Engine;

class StreamingTest : public PelvoxTest {
protected:
    // The card of `board` with its driver started, and the driver installed and registered.
    void Install(const std::string &board = "") {
        std::string error;
        ASSERT_TRUE(session_.Plug(board, &error)) << error;
        ASSERT_EQ(session_.LoadAndStart(), STATUS_SUCCESS);
        Start();
        WriteFile(kFolder + "pelvox.ini", "[Register]\r\nType=KESSO\r\nDescription=Kesso Card ASIO\r\n");
        auto reg = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module(), "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
    }
    void SetParam(const char *name, DWORD value) { WriteDword(HKEY_CURRENT_USER, kKessoParams, name, value); }
    static asio::HostOptions Options() {
        asio::HostOptions o;
        o.driver = "pelvoxKESSO";
        return o;
    }
    machine::card::Card &Card() { return session_.Card(); }
};

TEST_F(StreamingTest, Explore) {
    Install();
    Card().controller().ClearCaptures();
    {
        GUID topology = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
        machine::GuidBytes bytes;
        std::memcpy(bytes.data(), &topology, 16);
        for (auto &p : machine::DeviceInterfaceList::Current().Enumerate(bytes)) printf("%s\n", std::string(p.begin(), p.end()).c_str());
    }
    asio::HostOptions o = Options();
    o.switches = 50;
    o.tone_hz = 1000;
    const asio::HostReport r = asio::RunHost(o);
    EXPECT_TRUE(r.ok) << r.stage << ": " << r.error;
    printf("in %ld out %ld pref %ld rate %f switches %d\n", r.input_channels, r.output_channels, r.preferred_size, r.rate, r.switches);
    const machine::card::PcmCapture played = Card().controller().Capture(Engine::kMultiPlay);
    printf("frames %zu ch %u bits %u\n", played.Frames(), played.channels, played.container_bits);
    for (size_t i = 0; i < played.Frames(); i += 97) printf("%d ", played.samples[i * played.channels] >> 16);
    printf("\n");
    printf("%s\n", win32::DebugOutput().c_str());
}

}  // namespace
}  // namespace pelvoxtest
