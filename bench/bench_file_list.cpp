// The file list at a million rows, each figure beside its peer measured in the same
// run as the median of paired runs (VARNEL_BENCH_RUNS, at least 7), sides
// alternating: a walk of 1000 folders of 1000 files loaded as the window loads it
// (the list emptied, the walk on a worker, the view told of new rows every 100 ms,
// timed until the result is on the UI thread) against find(1) counting the same
// entries (with size and times, and with the attribute column, against find
// -printf), the peak resident memory a loaded row costs (without and with the
// attribute column, each the first load of a process of its own), and the
// regular-expression filter over every name against grep -cP, both reading the
// names from the same file a chunk at a time (ours through the program's own
// chunked read).
// Built with the UI, a load is the window's own: its load runner, the Qt list model
// and the list view over the row store, offscreen; without it, the list listener
// stands in for the model (core only), and the memory lines say which they measured.
// VARNEL_BENCH_FOLDERS (1000) scales the tree.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if VARNEL_BENCH_QT
#include <QApplication>
#include <QEventLoop>

#include "filelist/ui/file_list_model.h"
#include "filelist/ui/file_list_view.h"
#include "filelist/ui/list_load_runner.h"
#endif

#include "filelist/file_filter.h"
#include "filelist/list_load.h"
#include "filelist/row_store.h"
#include "jobs/run_control.h"
#include "list_listener.h"
#include "peer_timing.h"
#include "platform/file_reading.h"
#include "scratch_folder.h"
#include "utilities/attribute_names.h"

namespace {

using varnel::bench::Goal;
using varnel::bench::Samples;
using varnel::bench::Seconds;
using varnel::bench::Shell;

std::string MakeTree(const std::string& root, int folders, int files) {
    const std::string done = root + "/.complete";
    std::string made;
    std::getline(std::ifstream(done), made);
    if (made == std::to_string(folders)) return root;
    std::filesystem::remove_all(root);
    std::printf("making %d x %d files under %s ...\n", folders, files, root.c_str());
    for (int f = 0; f < folders; ++f) {
        const std::string folder = root + "/folder" + std::to_string(f);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << i;
        }
    }
    std::ofstream(done) << folders;
    return root;
}

varnel::ListLoadSettings LoadSettings(varnel::ColumnMask columns) {
    varnel::ListLoadSettings settings;
    settings.columns = columns;
    settings.walk.depth = -1;
    return settings;
}

#if VARNEL_BENCH_QT
constexpr const char* kLoadPath = "window: Qt model and view";

// The window's list: the store, its Qt model, the view over it (shown offscreen)
// and the load runner, which empties the list, walks on a worker, syncs the row
// count every 100 ms and hands the status text to the UI thread.
struct ListWindow {
    varnel::RunControl control;
    varnel::RowStore store;
    varnel::FileListModel model{store};
    varnel::FileListView view{model};
    varnel::ListLoadRunner runner{control, model};

    ListWindow() {
        view.resize(1000, 700);
        view.show();
    }

    double Load(const std::string& root, varnel::ColumnMask columns) {
        QString status;
        QEventLoop loop;
        const auto connection =
            QObject::connect(&runner, &varnel::ListLoadRunner::finished, &loop, [&](const QString& text) {
                status = text;
                loop.quit();
            });
        const double seconds = Seconds([&] {
            const auto walk = [root](varnel::ListLoad& load) { load.TraverseFolders({root}); };
            if (!runner.Start(walk, LoadSettings(columns), false)) std::exit(1);
            loop.exec();
        });
        QObject::disconnect(connection);
        if (status.isEmpty()) std::exit(1);
        return seconds;
    }
};
#else
constexpr const char* kLoadPath = "core only, no Qt model";

// A load as the window's load runner does it: on the UI thread the list emptied
// and the sync started, the walk on a worker, the row count synced every 100 ms,
// and the status text made on the UI thread when the worker is done.
struct ListWindow {
    varnel::RowStore store;
    varnel::bench::ListListener ui{store};

    double Load(const std::string& root, varnel::ColumnMask columns) {
        varnel::RunControl control;
        const varnel::ListLoadSettings settings = LoadSettings(columns);
        std::string status;
        const double seconds = Seconds([&] {
            ui.Call([&] {
                control.TryBegin(varnel::TaskKind::ListLoad);
                store.Clear();
                ui.SetTicking(true);
            });
            std::jthread worker([&] {
                varnel::ListLoad load(store, settings, control);
                load.TraverseFolders({root});
                control.End();
            });
            worker.join();
            ui.Call([&] {
                ui.SetTicking(false);
                ui.Sync();
                status = varnel::LoadStatusText(1, store.RowCount());
            });
        });
        if (status.empty()) std::exit(1);
        return seconds;
    }
};
#endif

// The peak resident growth per row of the first load into an empty list, in this
// process (which does nothing else): printed for the process that asked.
int MeasurePeakPerRow(const std::string& root, varnel::ColumnMask columns) {
    ListWindow window;
    const double growth = varnel::bench::PeakResidentGrowth([&] { window.Load(root, columns); });
    std::printf("%.3f %zu\n", growth / static_cast<double>(window.store.RowCount()), window.store.RowCount());
    return 0;
}

// MeasurePeakPerRow in a process of its own, so that no room an earlier load gave
// back is taken again.
double PeakPerRow(const std::string& root, varnel::ColumnMask columns, std::size_t expectedRows) {
    const std::string command =
        "/proc/" + std::to_string(::getpid()) + "/exe --peak-per-row " + std::to_string(columns) + " '" + root + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    double perRow = 0;
    std::size_t rows = 0;
    if (!pipe || std::fscanf(pipe.get(), "%lf %zu", &perRow, &rows) != 2 || rows != expectedRows) {
        std::printf("error: the memory of a load was not measured (%zu rows)\n", rows);
        std::exit(1);
    }
    return perRow;
}

// The entries find(1) lists below root.
std::size_t FindCount(const std::string& root) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("find '" + root + "' -mindepth 1 | wc -l").c_str(), "r"),
                                               ::pclose);
    unsigned long long count = 0;
    if (!pipe || std::fscanf(pipe.get(), "%llu", &count) != 1) return 0;
    return static_cast<std::size_t>(count);
}

}  // namespace

int main(int argc, char** argv) {
#if VARNEL_BENCH_QT
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
#endif
    if (argc == 4 && std::string(argv[1]) == "--peak-per-row") {
        return MeasurePeakPerRow(argv[3], static_cast<varnel::ColumnMask>(std::atoi(argv[2])));
    }
    const char* sizeText = std::getenv("VARNEL_BENCH_FOLDERS");
    const int folders = sizeText ? std::atoi(sizeText) : 1000;
    const int runs = varnel::bench::PairedRuns();
    const std::string root = MakeTree(varnel::bench::ScratchFolder() + "/bench-tree", folders, 1000);

    // Warm the page cache for both sides alike.
    Shell("find '" + root + "' -mindepth 1 > /dev/null");

    ListWindow window;
    varnel::RowStore& store = window.store;
    const auto Load = [&](varnel::ColumnMask columns) { return window.Load(root, columns); };
    Load(0);
    const std::size_t loaded = store.RowCount();

    Samples plain;
    Samples find;
    varnel::bench::Paired(
        runs, [&] { return Load(0); },
        [&] {
            std::size_t counted = 0;
            const double seconds = Seconds([&] { counted = FindCount(root); });
            if (counted != loaded) {
                std::printf("error: find lists %zu entries, the list loaded %zu rows\n", counted, loaded);
                std::exit(1);
            }
            return seconds;
        },
        plain, find);
    std::printf("(%zu rows walked, as many as find lists)\n", loaded);
    Goal("walk into the list vs find -mindepth 1 | wc -l", plain, find, 1.0);

    const varnel::ColumnMask timed =
        varnel::ColumnBit(varnel::ListColumn::Size) | varnel::ColumnBit(varnel::ListColumn::Created) |
        varnel::ColumnBit(varnel::ListColumn::Modified) | varnel::ColumnBit(varnel::ListColumn::Accessed);
    Samples withTimes;
    Samples findTimes;
    varnel::bench::Paired(
        runs, [&] { return Load(timed); },
        [&] { return Seconds([&] { Shell("find '" + root + "' -mindepth 1 -printf '%s %T@ %A@\\n' > /dev/null"); }); },
        withTimes, findTimes);
    Goal("walk with size and times vs find -printf", withTimes, findTimes, 1.05);

    // The 文件属性 column (which the names-from-tags task shows and leaves shown):
    // each entry's mode and stored DOS bits, against find printing each mode.
    Samples withAttributes;
    Samples findModes;
    varnel::bench::Paired(
        runs, [&] { return Load(varnel::ColumnBit(varnel::ListColumn::Attributes)); },
        [&] { return Seconds([&] { Shell("find '" + root + "' -mindepth 1 -printf '%M %p\\n' > /dev/null"); }); },
        withAttributes, findModes);
    // The folders' rows hold their kind there.
    std::size_t folderWords = 0;
    for (std::size_t i = 0; i < store.RowCount(); ++i) {
        folderWords += (store.Facts(i)->attributes & varnel::kAttributeDirectory) != 0 ? 1 : 0;
    }
    if (store.RowCount() != loaded || folderWords == 0) {
        std::printf("error: the attribute column was not filled\n");
        std::exit(1);
    }
    Goal("walk with the attribute column vs find -printf '%M %p'", withAttributes, findModes, 1.1);

    std::size_t nameBytes = 0;
    for (std::size_t i = 0; i < store.RowCount(); ++i) nameBytes += store.Place(i).value().name.size();
    const double rows = static_cast<double>(loaded);
    std::printf("(row store: %.0f rows, names %.1f bytes a row, records %.1f bytes a row with the attribute column)\n",
                rows, static_cast<double>(nameBytes) / rows, static_cast<double>(store.OverheadBytes()) / rows);
    // What a loaded row costs at the peak, the first load of a process, and along
    // which path it was loaded.
    varnel::bench::Budget(("peak resident growth of a load, per row (" + std::string(kLoadPath) + ")").c_str(),
                          PeakPerRow(root, 0, loaded), "B", 48);
    varnel::bench::Budget(("the same with the attribute column (" + std::string(kLoadPath) + ")").c_str(),
                          PeakPerRow(root, varnel::ColumnBit(varnel::ListColumn::Attributes), loaded), "B", 64);

    // The regular-expression filter over every name, against grep -cP over the same
    // names; both read them from the file.
    const std::string namesFile = root + "/../bench-names.txt";
    {
        std::ofstream out(namesFile);
        for (std::size_t i = 0; i < store.RowCount(); ++i) out << store.Place(i).value().name << '\n';
    }
    const char* pattern = "file[0-9]*7\\.txt$";
    std::size_t matched = 0;
    Samples ours;
    Samples grep;
    varnel::bench::Paired(
        runs,
        [&] {
            return Seconds([&] {
                varnel::FileFilter filter;
                const varnel::NameFilter regex{true, 2, pattern, false, false, false};
                matched = 0;
                const auto matchLine = [&](std::string_view line) {
                    const auto match = filter.MatchText(line, regex);
                    if (match && *match) ++matched;
                };
                // Read a chunk at a time, as grep reads; a line cut by a chunk's end
                // is carried to the next.
                std::string carried;
                const auto read = varnel::ReadFileInChunks(namesFile, [&](std::string_view chunk) {
                    std::size_t start = 0;
                    for (std::size_t end; (end = chunk.find('\n', start)) != std::string_view::npos; start = end + 1) {
                        if (carried.empty()) {
                            matchLine(chunk.substr(start, end - start));
                        } else {
                            carried.append(chunk.substr(start, end - start));
                            matchLine(carried);
                            carried.clear();
                        }
                    }
                    carried.append(chunk.substr(start));
                });
                if (!read) {
                    std::printf("cannot read %s: %s\n", namesFile.c_str(), read.error().message.c_str());
                    std::exit(1);
                }
                if (!carried.empty()) matchLine(carried);
            });
        },
        [&] {
            return Seconds([&] {
                // Not to /dev/null: grep notices that and stops at the first match.
                Shell("grep -cP '" + std::string(pattern) + "' '" + namesFile + "' > '" + namesFile + ".count'");
            });
        },
        ours, grep);
    std::printf("(%zu names matched)\n", matched);
    Goal("regex filter vs grep -cP", ours, grep, 1.2);
    std::filesystem::remove(namesFile);
    std::filesystem::remove(namesFile + ".count");
    return 0;
}
