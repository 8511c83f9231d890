#include "platform/made_file_mode.h"

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace varnel {

namespace {

// The process's umask as the kernel shows it, read once: setting it to read it
// would change it for every other thread meanwhile. Without /proc the usual one.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

}  // namespace

mode_t ModeMadeFrom(mode_t source) { return source & 0777 & ~ProcessUmask(); }

}  // namespace varnel
