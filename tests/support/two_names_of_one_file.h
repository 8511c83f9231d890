// The common ground of the tests of a folder that holds two names of one file
// (a hard link) on its way between two file systems and back by undo: the folder,
// two folders that stand for two file systems, and an execute run to record the
// transfer in.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "jobs/run_control.h"
#include "platform/posix_api.h"
#include "runs/run_context.h"
#include "support/descriptor_paths.h"
#include "support/temp_dir.h"

namespace varnel::testing {

// An execute run, begun, whose record takes what a transfer made.
struct ExecuteRun {
    RunControl control;
    RunContext context;
    ExecuteRun() : context(RunMode::Execute, 1, RunSettings{}, control) { control.TryBegin(TaskKind::Execute); }
};

// Makes the folder dir/src holding src/a.txt with these bytes and src/inner/b.txt,
// a second name of the same file. Call it in ASSERT_NO_FATAL_FAILURE.
inline void MakeTwoNamesOfOneFile(const TempDir& dir, const std::string& bytes) {
    std::filesystem::create_directories(dir / "src/inner");
    dir.Write("src/a.txt", bytes);
    ASSERT_EQ(::link((dir / "src/a.txt").c_str(), (dir / "src/inner/b.txt").c_str()), 0);
}

// Two folders that stand for two file systems: every path below `second` lies on
// the other one, and a rename or hard link from one to the other is refused with
// EXDEV, as the kernel refuses it, so a move between them goes by copy and removal.
class TwoFileSystemsPosix : public PosixApi {
public:
    explicit TwoFileSystemsPosix(std::string second) : m_second(std::move(second)) {}

    int Renameat2(const char* from, const char* to, unsigned flags) override {
        return Crosses(from, to) ? Refused() : PosixApi::Renameat2(from, to, flags);
    }
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned flags) override {
        return Crosses(PathAt(fromDirFd, from).c_str(), PathAt(toDirFd, to).c_str())
                   ? Refused()
                   : PosixApi::Renameat2At(fromDirFd, from, toDirFd, to, flags);
    }
    int Rename(const char* from, const char* to) override {
        return Crosses(from, to) ? Refused() : PosixApi::Rename(from, to);
    }
    int Link(const char* from, const char* to) override {
        return Crosses(from, to) ? Refused() : PosixApi::Link(from, to);
    }

protected:
    bool OnSecond(std::string_view path) const { return path.starts_with(m_second); }

private:
    bool Crosses(const char* from, const char* to) const { return OnSecond(from) != OnSecond(to); }
    static int Refused() {
        errno = EXDEV;
        return -1;
    }

    std::string m_second;
};

}  // namespace varnel::testing
