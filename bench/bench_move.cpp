// A move of many files onto another file system, as a user moves a folder's files
// from a stick onto the disk: the path task's move (each file copied, its data
// synced, put in place, the folder synced once its files are in, then the
// sources removed), started as the window starts it (through the run dispatcher
// and its worker, timed until the result is published), set against mv(1)
// followed by sync(1), which leaves the moved files as durable; then the path
// task's copy of the same files against `cp -a` followed by sync(1). The files
// start on $VARNEL_BENCH_OTHER_DIR (/dev/shm by default) and go to the scratch
// folder; where both are one file system there is nothing to measure and the line
// says so. Each figure is the median of paired runs (VARNEL_BENCH_RUNS, at least
// 7), sides alternating; the files are made again and the disk synced before
// every run, untimed. Size: VARNEL_BENCH_MOVES (10,000) files of 4 KiB.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dispatcher_window.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/path_task.h"
#include "peer_timing.h"
#include "runs/task_table.h"
#include "scratch_folder.h"

namespace {

using varnel::bench::Goal;
using varnel::bench::Samples;
using varnel::bench::Seconds;
using varnel::bench::Shell;

std::string Name(int i) { return "f" + std::to_string(i) + ".dat"; }

// The files to move on the other file system, an empty target on the disk, and
// nothing left to write on either.
void Prepare(const std::string& source, const std::string& target, int count) {
    std::filesystem::remove_all(source);
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(target);
    const std::string bytes(4096, 'x');
    for (int i = 1; i <= count; ++i) {
        const std::string path = source + "/" + Name(i);
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::close(fd) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    ::sync();
}

// The path task in `mode` (a move or a copy) against `peer` (a shell command
// taking the target folder and the source folder's files) followed by sync(1).
void TransferBenchmark(const std::string& other, const std::string& folder, int count, int runs,
                       varnel::PathMode mode) {
    const bool copy = mode == varnel::PathMode::Copy;
    const std::string source = other + "/varnel-bench-move";
    const std::string target = folder + "/bench-move";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(target);
    struct stat sourceInfo {};
    struct stat targetInfo {};
    if (::stat(source.c_str(), &sourceInfo) != 0 || ::stat(target.c_str(), &targetInfo) != 0 ||
        sourceInfo.st_dev == targetInfo.st_dev) {
        std::printf("move onto another file system: skipped, %s and %s are one file system\n", source.c_str(),
                    target.c_str());
        std::filesystem::remove_all(source);
        std::filesystem::remove_all(target);
        return;
    }
    varnel::bench::Window window(varnel::kTaskPathTransfer, [](varnel::TaskRegistry& tasks) {
        tasks.RegisterRunner<varnel::PathTaskParams>(
            varnel::kTaskPathTransfer,
            [](varnel::RunContext& run, varnel::RunRows& rows, const varnel::PathTaskParams& params) {
                varnel::RunPathTask(run, rows, params);
            });
    });
    varnel::PathTaskParams params;
    params.mode = mode;
    params.newFolder = target;
    window.host.parameters = varnel::TaskParameters::Of(params);
    Samples ours;
    Samples peer;
    varnel::bench::Paired(
        runs,
        [&] {
            Prepare(source, target, count);
            // The list as a load leaves it: one row per file (not timed).
            window.listener.Call([&] { window.store.Clear(); });
            for (int i = 1; i <= count; ++i) window.store.AppendRow(source, Name(i), {}, 0);
            window.listener.Call([&] { window.listener.Sync(); });
            const double seconds = window.Run(varnel::RunMode::Execute);
            if (window.host.failures != 0 || !std::filesystem::exists(target + "/" + Name(count))) {
                std::printf("%zu moves failed\n", window.host.failures);
                std::exit(1);
            }
            return seconds;
        },
        [&] {
            Prepare(source, target, count);
            return Seconds([&] {
                if (!Shell(std::string(copy ? "cp -a -t '" : "mv -t '") + target + "' '" + source + "'/* && sync")) {
                    std::exit(1);
                }
            });
        },
        ours, peer);
    Goal(((copy ? "copy " : "move ") + std::to_string(count) + " files onto another file system vs " +
          (copy ? "cp -a" : "mv") + " and sync")
             .c_str(),
         ours, peer, 1.2);
    std::filesystem::remove_all(source);
    std::filesystem::remove_all(target);
}

}  // namespace

int main() {
    const char* other = std::getenv("VARNEL_BENCH_OTHER_DIR");
    const char* moves = std::getenv("VARNEL_BENCH_MOVES");
    for (const varnel::PathMode mode : {varnel::PathMode::Move, varnel::PathMode::Copy}) {
        TransferBenchmark(other != nullptr && *other != '\0' ? other : "/dev/shm", varnel::bench::ScratchFolder(),
                          moves ? std::atoi(moves) : 10'000, varnel::bench::PairedRuns(), mode);
    }
    return 0;
}
