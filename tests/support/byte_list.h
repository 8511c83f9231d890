// A byte string written as a list of byte values, for binary fixtures.
#pragma once

#include <initializer_list>
#include <string>

namespace varnel::testing {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) bytes += static_cast<char>(value);
    return bytes;
}

}  // namespace varnel::testing
