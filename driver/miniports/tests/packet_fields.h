// The fields of a request as a user-mode client lays them out: values at byte offsets of a packet.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace miniportstest {

using RequestBytes = std::vector<uint8_t>;

// A field past the end grows the packet to hold it.
template <class T>
void PutAt(RequestBytes &bytes, size_t offset, T value) {
    if (bytes.size() < offset + sizeof(value)) bytes.resize(offset + sizeof(value));
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

template <class T>
T GetAt(const RequestBytes &bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

}  // namespace miniportstest
