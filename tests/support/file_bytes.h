// A file's bytes as the tests read them back: whole, as stored ("" if unreadable).
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace varnel::testing {

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace varnel::testing
