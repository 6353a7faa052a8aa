// Finding the driver's devices through their topology interfaces, and hearing through the removal
// notifier's window that the system takes a device away.
#include <cstring>

#include "klevra_control.h"
#include "quor_factory.h"
#include "quor_notifier.h"
#include "quor_test_machine.h"

namespace {

using quortest::QuorMachineTest;

const GUID kOtherId = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// The interface the factory takes for the card: the first topology interface of its instance.
std::string FirstTopologyOfTheCard() {
    std::string path;
    HDEVINFO set = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (SetupDiEnumDeviceInterfaces(set, NULL, &KSCATEGORY_TOPOLOGY, 0, &data)) {
        char memory[1024];
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof memory, NULL, NULL)) path = detail->DevicePath;
    }
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

using QuorFactoryTest = QuorMachineTest;

TEST_F(QuorFactoryTest, TheCardIsFoundByItsTopologyAndIdentity) {
    EXPECT_EQ(QuorFactory::Create(nullptr, nullptr), E_FAIL);
    IQuorFactory *factory = nullptr;
    ASSERT_EQ(QuorFactory::Create(&factory, nullptr), S_OK);
    ULONG count = 0;
    ASSERT_EQ(factory->GetDeviceCount(nullptr, FALSE, &count), S_OK);
    EXPECT_EQ(count, 1u) << "one card, one entry";
    ASSERT_EQ(factory->GetDeviceCount(&DriverControlPropertySet, FALSE, &count), S_OK);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(factory->GetDeviceCount(&kOtherId, FALSE, &count), S_OK);
    EXPECT_EQ(count, 0u);

    GUID id{};
    ASSERT_EQ(factory->GetDeviceId(&id, 0), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, DriverControlPropertySet));
    EXPECT_EQ(factory->GetDeviceId(&id, 1), E_FAIL);
    char path[kQuorDevicePathChars];
    ASSERT_EQ(factory->GetDevicePath(path, &DriverControlPropertySet, 0), S_OK);
    EXPECT_EQ(std::string(path), FirstTopologyOfTheCard());
    EXPECT_EQ(factory->GetDevicePath(path, &DriverControlPropertySet, 1), E_FAIL);
    EXPECT_EQ(factory->GetDevicePath(path, &kOtherId, 0), E_FAIL);

    // A device made by the factory must answer with the identifier asked for.
    IQuorDevice *device = nullptr;
    ASSERT_EQ(factory->CreateDevice(&device, &DriverControlPropertySet, 0, nullptr, nullptr), S_OK);
    IQuorConnection *connection = nullptr;
    EXPECT_EQ(device->AcquireQuorConnection(&connection, 1), S_OK);
    if (connection) connection->Release();
    device->Release();
    EXPECT_EQ(factory->CreateDevice(&device, &kOtherId, 0, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(factory->CreateDevice(&device, nullptr, 0, nullptr, nullptr), E_FAIL) << "no identifier to check";

    // The list stays as found until a refresh asks the machine again.
    ASSERT_EQ(RemoveCard(), STATUS_SUCCESS);
    ASSERT_EQ(factory->GetDeviceCount(nullptr, FALSE, &count), S_OK);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(factory->GetDeviceCount(nullptr, TRUE, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(factory->Release(), 0u);

    EXPECT_TRUE(IsEqualGUID(*kQuorFactoryClass.classId, CLSID_QuorFactory));
    EXPECT_STREQ(kQuorFactoryClass.description, "Vantrel QUOR Factory");
    EXPECT_STREQ(kQuorFactoryClass.programId, "vtquor.1");
}

// A program that holds the card's device and a session hears from the library that the system
// takes the card away, and lets go of both; nothing stays behind.
struct Holder {
    IQuorDevice *device = nullptr;
    IQuorConnection *connection = nullptr;
    int told = 0;
    static void Removed(PVOID context) {
        Holder *holder = static_cast<Holder *>(context);
        ++holder->told;
        if (holder->connection) holder->connection->Release();
        if (holder->device) holder->device->Release();
        holder->connection = nullptr;
        holder->device = nullptr;
    }
};

class QuorNotifierTest : public QuorMachineTest {
protected:
    void TearDown() override {
        QuorNotifier::SetCurrent(nullptr);
        notifier_.reset();
        QuorMachineTest::TearDown();
    }
    std::unique_ptr<QuorNotifier> notifier_;
};

TEST_F(QuorNotifierTest, AProgramHearsThatTheCardGoesAndLetsGo) {
    notifier_ = std::make_unique<QuorNotifier>(GetModuleHandleA(NULL));
    QuorNotifier::SetCurrent(notifier_.get());
    IQuorFactory *factory = nullptr;
    ASSERT_EQ(QuorFactory::Create(&factory, nullptr), S_OK);
    Holder holder;
    ASSERT_EQ(factory->CreateDevice(&holder.device, &DriverControlPropertySet, 0, &holder, Holder::Removed), S_OK);
    factory->Release();
    ASSERT_EQ(holder.device->AcquireQuorConnection(&holder.connection, 1), S_OK);

    HWND window = FindWindowA("QuorWndClass", "QuorWindow");
    ASSERT_NE(window, nullptr) << "the notifier's window, made for the first registration";
    EXPECT_EQ(window, notifier_->Window());
    EXPECT_FALSE(IsWindowVisible(window));

    RunFor(10);
    EXPECT_EQ(holder.told, 0) << "nothing happens while the card stays";
    ASSERT_EQ(RemoveCard(), STATUS_SUCCESS);
    RunFor(10);
    EXPECT_EQ(holder.told, 1) << "told once, when the system asked to remove the card";
    EXPECT_EQ(holder.device, nullptr);
}

// Without a notifier in the process a callback is kept but never registered.
TEST_F(QuorNotifierTest, WithoutANotifierNoDeviceRegisters) {
    IQuorFactory *factory = nullptr;
    ASSERT_EQ(QuorFactory::Create(&factory, nullptr), S_OK);
    Holder holder;
    ASSERT_EQ(factory->CreateDevice(&holder.device, &DriverControlPropertySet, 0, &holder, Holder::Removed), S_OK);
    factory->Release();
    EXPECT_EQ(FindWindowA("QuorWndClass", "QuorWindow"), nullptr);
    holder.device->Release();
}

}  // namespace
