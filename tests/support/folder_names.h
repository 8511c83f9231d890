// The names a folder holds, as a set or as a sorted list, for tests that check what
// a step left behind.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace varnel::testing {

inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

inline std::vector<std::string> SortedNames(const std::string& folder) {
    const std::set<std::string> names = Names(folder);
    return {names.begin(), names.end()};
}

}  // namespace varnel::testing
