// The crash recorder over two roots that behave as two file systems (a disk and a
// stick): a rename or hard link from one to the other is refused with EXDEV, as
// the kernel refuses it, so that moves between them go by copy and removal.
#pragma once

#include <cerrno>
#include <string>

#include "support/crash_recorder.h"
#include "support/descriptor_paths.h"

namespace varnel::testing {

class TwoDevicesPosix : public RecordingPosix {
public:
    using RecordingPosix::RecordingPosix;
    int Renameat2(const char* from, const char* to, unsigned int flags) override {
        if (Crosses(from, to)) return CrossDevice();
        return RecordingPosix::Renameat2(from, to, flags);
    }
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) override {
        if (Crosses(PathAt(fromDirFd, from).c_str(), PathAt(toDirFd, to).c_str())) return CrossDevice();
        return RecordingPosix::Renameat2At(fromDirFd, from, toDirFd, to, flags);
    }
    int Rename(const char* from, const char* to) override {
        if (Crosses(from, to)) return CrossDevice();
        return RecordingPosix::Rename(from, to);
    }
    int Link(const char* from, const char* to) override {
        if (Crosses(from, to)) return CrossDevice();
        return RecordingPosix::Link(from, to);
    }

private:
    static int CrossDevice() {
        errno = EXDEV;
        return -1;
    }
    std::string RootOf(const std::string& path) const {
        for (const CrashRoot& root : Roots()) {
            if (path.starts_with(root.path + "/")) return root.label;
        }
        return {};
    }
    bool Crosses(const char* from, const char* to) const { return RootOf(from) != RootOf(to); }
};

}  // namespace varnel::testing
