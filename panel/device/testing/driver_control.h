// The driver's private control set on the card's analog topology filter, reached the way a
// program reaches it (CreateFile and DeviceIoControl): what tests put the driver in a state with
// and read its items back through, independently of the device server.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace paneltest {

class DriverControl {
public:
    // Opens the first card's analog topology filter.
    DriverControl();
    ~DriverControl();
    DriverControl(const DriverControl &) = delete;
    DriverControl &operator=(const DriverControl &) = delete;

    // The filter's interface path.
    const std::string &Path() const { return path_; }

    bool Get(ULONG item, void *value, ULONG size);
    bool Set(ULONG item, const void *value, ULONG size);
    // Select-then-get: a SET of the record with the sign bit in its first word, then the GET
    // into it.
    bool Query(ULONG item, void *record, ULONG size);

    template <class T>
    T Get(ULONG item) {
        T value{};
        EXPECT_TRUE(Get(item, &value, sizeof value)) << "item " << item;
        return value;
    }
    template <class T>
    void Set(ULONG item, const T &value) {
        EXPECT_TRUE(Set(item, &value, sizeof value)) << "item " << item;
    }
    template <class T>
    T Query(ULONG item, T record) {
        EXPECT_TRUE(Query(item, &record, sizeof record)) << "item " << item;
        return record;
    }

    // A control of the speakers line of the card's winmm mixer, set as another program sets it
    // (a volume takes both channels, a switch one value).
    void SetSpeakersMixerControl(DWORD type, DWORD left, DWORD right);

private:
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace paneltest
