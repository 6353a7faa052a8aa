// The callback listener: Get and Set reach the callback with their verb.
#include <gtest/gtest.h>

#include <stdunk.h>

#include "callback_listener.h"
#include "kind_map.h"
#include "km/control.h"

namespace miniportstest {
namespace {

struct Seen {
    ULONG verb = 0;
    PVOID buffer = nullptr;
    ULONG size = 0;
    int calls = 0;
};

NTSTATUS Record(ULONG verb, PVOID buffer, ULONG size, PVOID context) {
    Seen *seen = static_cast<Seen *>(context);
    seen->verb = verb;
    seen->buffer = buffer;
    seen->size = size;
    seen->calls++;
    return verb == kCallbackListenerGet ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS;
}

TEST(CallbackListener, GetAndSetReachTheCallbackAndTheRestIsNotImplemented) {
    Seen seen;
    IDspObject *listener = CreateCallbackListener(&seen, Record);
    ASSERT_NE(listener, nullptr);
    ULONG data[4] = {};
    EXPECT_EQ(listener->Get(data, 16, nullptr), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(seen.verb, 1u);
    EXPECT_EQ(seen.buffer, data);
    EXPECT_EQ(seen.size, 16u);
    EXPECT_EQ(listener->Set(data, 8, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(seen.verb, 2u);
    EXPECT_EQ(seen.size, 8u);

    LONG value = 1;
    EXPECT_EQ(listener->SetValues(&value, &value, 20), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(listener->Process(data, 1), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(listener->Reset(), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(seen.calls, 2);

    PVOID other = reinterpret_cast<PVOID>(0x1);
    EXPECT_EQ(listener->QueryInterface(IID_IDspObject, &other), STATUS_SUCCESS);
    EXPECT_EQ(other, listener);
    PUNKNOWN unknown = nullptr;
    EXPECT_EQ(listener->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID *>(&unknown)), STATUS_SUCCESS);
    EXPECT_NE(unknown, nullptr);
    other = reinterpret_cast<PVOID>(0x1);
    EXPECT_EQ(listener->QueryInterface(KSCATEGORY_AUDIO, &other), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(listener->QueryInterface(IID_IDspObject, nullptr), STATUS_INVALID_PARAMETER) << "no place to answer in";

    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(listener->Release(), 1u);
    EXPECT_EQ(km::pool::LiveBlocks(kTopologyPoolTag), 1u);
    EXPECT_EQ(listener->Release(), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kTopologyPoolTag), 0u);
}

TEST(CallbackListener, WithoutCallbackOrMemory) {
    IDspObject *listener = CreateCallbackListener(nullptr, nullptr);
    ASSERT_NE(listener, nullptr);
    ULONG data = 0;
    EXPECT_EQ(listener->Get(&data, 4, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(listener->Set(&data, 4, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(listener->Release(), 0u);

    km::pool::FailNthAllocation(1);
    EXPECT_EQ(CreateCallbackListener(&data, Record), nullptr);
    EXPECT_EQ(km::pool::LiveBlocks(kTopologyPoolTag), 0u);
}

}  // namespace
}  // namespace miniportstest
