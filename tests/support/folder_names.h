// The names a folder holds, as a set, for tests that check what a step left behind.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace varnel::testing {

inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace varnel::testing
