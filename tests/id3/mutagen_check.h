// Running mutagen (Python) on a file a test wrote: the cross-check of our tags
// against another reader. Tests skip where mutagen is not installed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace varnel::testing {

// The Debian interpreter, which has the distribution's mutagen.
constexpr const char* kPython = "/usr/bin/python3";

inline std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline bool HasMutagen() {
    return RunCommand(std::string(kPython) + " -c 'import mutagen; print(1)' 2>/dev/null") == "1\n";
}

// Runs a Python script with the file's path as its argument; its printed output.
inline std::string Python(const TempDir& dir, const std::string& script, const std::string& path) {
    dir.Write("check.py", script);
    return RunCommand(std::string(kPython) + " " + (dir / "check.py") + " '" + path + "' 2>&1");
}

// Prints every frame as mutagen reads it (encoding aside: a write may choose
// another), one line a frame, sorted.
constexpr const char* kMutagenFrameSummary = R"(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
lines = []
for frame in t.values():
    fields = {k: v for k, v in vars(frame).items() if k != "encoding"}
    lines.append(frame.HashKey + " " + repr(sorted(fields.items())))
print("\n".join(sorted(lines)))
)";

// Drops the lines of one frame from a summary.
inline std::string Without(const std::string& summary, const std::string& frame) {
    std::string out;
    std::size_t at = 0;
    while (at < summary.size()) {
        const std::size_t end = std::min(summary.find('\n', at), summary.size());
        const std::string line = summary.substr(at, end - at);
        if (!line.starts_with(frame + " ")) out += line + "\n";
        at = end + 1;
    }
    return out;
}

}  // namespace varnel::testing
