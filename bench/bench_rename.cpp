// The rename road at scale, as a user waits for it: every run of ours goes through
// the run dispatcher and its worker thread, with the list listener attached (the
// window model's batching and its reads), and ends when the run's result has been
// published on the UI thread. Executing 100,000 renames in one folder is set
// against a bare loop of renameat2 calls on the folder's descriptor (in-process,
// like ours) and against Debian's perl rename(1); undoing them (replay and the
// rows back into the list as names come back, with the runner's 100 ms sync, the
// list showing size, attributes and modification time as a user may have it)
// against the execute itself and against the bare loop renaming them back;
// previewing 1,000,000 rows, freshly loaded into a window of their own
// each time, with the common panel against awk writing the same names, with a
// plain main name and, at 100,000 and 1,000,000 rows, with the meta-variable #主名
// in it, and at 1,000,000 rows with #目录名 (awk joining the folder names of each
// path). Renames start on a synced disk. Each figure is the
// median of paired runs (VARNEL_BENCH_RUNS, at least 7), sides alternating.
// Sizes: VARNEL_BENCH_RENAMES (100,000) and VARNEL_BENCH_PREVIEW_ROWS (1,000,000).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <ranges>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "dispatcher_window.h"
#include "filelist/list_load.h"
#include "filelist/row_store.h"
#include "jobs/run_control.h"
#include "list_listener.h"
#include "naming/common_name.h"
#include "peer_timing.h"
#include "renames/rename_task.h"
#include "runs/run_dispatcher.h"
#include "scratch_folder.h"
#include "undo/undo_replay.h"

namespace {

using varnel::bench::Goal;
using varnel::bench::Samples;
using varnel::bench::Seconds;
using varnel::bench::Shell;
using varnel::bench::Window;

constexpr int kCommonTask = 1;

// The common panel's task, with its runner.
Window CommonRenameWindow() {
    return Window(kCommonTask, [](varnel::TaskRegistry& tasks) {
        tasks.RegisterRunner<varnel::CommonRenameParams>(kCommonTask, varnel::RunCommonRenameTask);
    });
}

std::string Digits(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", i);
    return text;
}

// The common panel's settings for both figures: "photo" and the row's number.
varnel::CommonRenameParams PhotoNumbers(int zeros) {
    varnel::CommonRenameParams params;
    params.type = varnel::CommonMainNameType::NumberNewMain;
    params.newMainName = "photo";
    params.zeroCount = zeros;
    params.uniform = true;
    return params;
}

// A bare loop of renameat2 calls on the folder's open descriptor, as the window
// renames (one lookup of the name per call, not of the whole path), with the names
// made beforehand, then one fsync of the folder so that the renames survive a
// power cut, as the window's run makes them.
void BareRenames(const std::string& folder, const std::vector<std::string>& from, const std::vector<std::string>& to) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        std::perror(folder.c_str());
        std::exit(1);
    }
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (::syscall(SYS_renameat2, folderFd, from[i].c_str(), folderFd, to[i].c_str(), RENAME_NOREPLACE) != 0) {
            std::perror(from[i].c_str());
            std::exit(1);
        }
    }
    if (::fsync(folderFd) != 0) {
        std::perror(folder.c_str());
        std::exit(1);
    }
    ::close(folderFd);
}

void RenameBenchmarks(const std::string& folder, int count, int runs) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::string> plain;
    std::vector<std::string> photo;
    std::string nulNames;
    for (int i = 1; i <= count; ++i) {
        const std::string name = "f" + Digits(i) + ".dat";
        plain.push_back(name);
        photo.push_back("photo" + Digits(i) + ".dat");
        nulNames += name;
        nulNames += '\0';
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::close(fd) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    const std::string namesFile = folder + ".names";
    std::ofstream(namesFile, std::ios::binary) << nulNames;

    // Warm the folder for every side alike.
    BareRenames(folder, plain, photo);
    BareRenames(folder, photo, plain);

    Window window = CommonRenameWindow();
    window.host.parameters = varnel::TaskParameters::Of(PhotoNumbers(5));
    // The list the undo fills shows what each file is, as users who measured it had it.
    varnel::ListLoadSettings shown;
    shown.columns = varnel::ColumnBit(varnel::ListColumn::Size) | varnel::ColumnBit(varnel::ListColumn::Attributes) |
                    varnel::ColumnBit(varnel::ListColumn::Modified);
    Samples bare;
    Samples bareBack;
    Samples perl;
    Samples ours;
    Samples undo;
    // Each side starts on a disk with nothing left to write: the journal commits of
    // the renames before it (and of the benchmarks before this one) do not fall
    // into its time.
    const auto runBare = [&] {
        ::sync();
        bare.Add(Seconds([&] { BareRenames(folder, plain, photo); }));
        ::sync();
        bareBack.Add(Seconds([&] { BareRenames(folder, photo, plain); }));
    };
    const auto runPerl = [&] {
        ::sync();
        perl.Add(Seconds([&] { Shell("cd '" + folder + "' && rename -0 's/^f/photo/' < '" + namesFile + "'"); }));
        BareRenames(folder, photo, plain);
    };
    const auto runOurs = [&] {
        // The list as a load leaves it: one row per plain name (not timed).
        window.listener.Call([&] { window.store.Clear(); });
        for (int i = 1; i <= count; ++i) window.store.AppendRow(folder, "f" + Digits(i) + ".dat", {}, 0);
        window.listener.Call([&] { window.listener.Sync(); });
        ::sync();
        ours.Add(window.Run(varnel::RunMode::Execute));
        if (window.host.failures != 0) {
            std::printf("%zu renames failed\n", window.host.failures);
            std::exit(1);
        }
        ::sync();
        undo.Add(window.Undo(shown));  // puts the plain names back
    };
    // Every side starts from the plain names; the order alternates run by run.
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            runBare();
            runPerl();
            runOurs();
        } else {
            runOurs();
            runPerl();
            runBare();
        }
    }

    std::printf("(%d renames in one folder, %zu view batches in the last run)\n", count, window.listener.Batches());
    Goal("execute renames vs a bare renameat2 loop on the folder", ours, bare, 1.10);
    Goal("execute renames vs perl rename(1) (15% faster)", ours, perl, 0.85);
    Goal("undo of those renames vs their execute", undo, ours, 1.0);
    Goal("undo through the window vs a bare renameat2 loop renaming back", undo, bareBack, 1.10);
    std::filesystem::remove_all(folder);
    std::filesystem::remove(namesFile);
}

// What one preview figure previews: the common panel's settings, the awk program
// that prints the same names, the first row's preview, and the goal.
struct PreviewCase {
    std::string goal;
    varnel::CommonRenameParams params;
    const char* awkProgram;
    const char* firstPreview;
    double limit;
    bool awkReadsPaths = false;  // awk is given each file's whole path, not its name
};

void PreviewBenchmark(const std::string& scratch, int count, int runs, const PreviewCase& figure) {
    const std::string namesFile = scratch + "/bench-preview-names.txt";
    const std::string folder = "/home/用户/照片/";
    std::vector<std::string> names;
    {
        std::ofstream out(namesFile);
        for (int i = 1; i <= count; ++i) {
            names.push_back("IMG_" + std::to_string(i) + ".jpg");
            out << (figure.awkReadsPaths ? folder : std::string()) << names.back() << '\n';
        }
    }
    // Each run previews a list loaded into a window of its own, as a user previews
    // the rows just loaded: no room of an earlier preview is there to take again.
    // Large blocks come from the system and go back to it when freed, as in a
    // process that has not freed any yet (glibc would otherwise keep them).
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::unique_ptr<Window> window;
    Samples ours;
    Samples awk;
    varnel::bench::Paired(
        runs,
        [&] {
            // Not timed: the window made and its list loaded.
            window.reset();
            window = std::make_unique<Window>(kCommonTask, [](varnel::TaskRegistry& tasks) {
                tasks.RegisterRunner<varnel::CommonRenameParams>(kCommonTask, varnel::RunCommonRenameTask);
            });
            window->host.parameters = varnel::TaskParameters::Of(figure.params);
            for (const std::string& name : names) window->store.AppendRow(folder, name, {}, 0);
            window->listener.Call([&] { window->listener.Sync(); });
            return window->Run(varnel::RunMode::FullPreview);
        },
        [&] {
            return Seconds([&] {
                Shell(std::string("awk '") + figure.awkProgram + "' '" + namesFile + "' > '" + namesFile + ".out'");
            });
        },
        ours, awk);
    if (window->store.GetCellText(0, 1) != figure.firstPreview) {
        std::printf("unexpected preview %s\n", window->store.GetCellText(0, 1).c_str());
        std::exit(1);
    }
    std::printf("(%d rows previewed)\n", count);
    Goal(figure.goal.c_str(), ours, awk, figure.limit);
    std::filesystem::remove(namesFile);
    std::filesystem::remove(namesFile + ".out");
}

// A main name made of the old one by a meta-variable that reads no file, as a
// user types it into the common panel.
varnel::CommonRenameParams MainNameTemplate() {
    varnel::CommonRenameParams params;
    params.type = varnel::CommonMainNameType::CustomMain;
    params.newMainName = "#主名_x";
    return params;
}

// The main name the panel starts with, the names of the folders the file lies in
// (all of them, as the settings have it at first), and a text after it.
varnel::CommonRenameParams FolderNameTemplate() {
    varnel::CommonRenameParams params;
    params.type = varnel::CommonMainNameType::CustomMain;
    params.newMainName = "#目录名_x";
    return params;
}

}  // namespace

int main() {
    const std::string scratch = varnel::bench::ScratchFolder();
    const char* renames = std::getenv("VARNEL_BENCH_RENAMES");
    const char* rows = std::getenv("VARNEL_BENCH_PREVIEW_ROWS");
    const int runs = varnel::bench::PairedRuns();
    RenameBenchmarks(scratch + "/bench-rename", renames ? std::atoi(renames) : 100'000, runs);
    const int previewRows = rows ? std::atoi(rows) : 1'000'000;
    PreviewBenchmark(
        scratch, previewRows, runs,
        {"common panel preview vs awk", PhotoNumbers(2), "{printf \"photo%03d.jpg\\n\", NR}", "photo001.jpg", 1.5});
    // With a meta-variable, at a tenth of the rows and at all of them.
    for (const int count : {std::max(previewRows / 10, 1), previewRows}) {
        PreviewBenchmark(scratch, count, runs,
                         {"preview of #主名_x vs awk, " + std::to_string(count) + " rows", MainNameTemplate(),
                          "{sub(/\\.jpg$/, \"\"); print $0 \"_x.jpg\"}", "IMG_1_x.jpg", 1.2});
    }
    // The folder names joined, as the file's path gives them, with its extension.
    PreviewBenchmark(scratch, previewRows, runs,
                     {"preview of #目录名_x vs awk, " + std::to_string(previewRows) + " rows", FolderNameTemplate(),
                      "BEGIN {FS = \"/\"} {s = \"\"; for (i = 2; i < NF; i++) s = s (i > 2 ? \"｜\" : \"\") $i;"
                      " e = $NF; sub(/.*\\./, \"\", e); print s \"_x.\" e}",
                      "home｜用户｜照片_x.jpg", 1.2, true});
    return 0;
}
