// What the undo history holds for renames: 10 runs of 100,000 renames in one folder
// each, recorded as the rename step records them (entry by entry, the identity read
// after the rename put in afterwards) and kept as the dispatcher keeps a run's
// record, measured as the bytes the program holds through operator new per kept
// rename beside the bytes of its two names. Sizes: VARNEL_BENCH_RENAMES (100,000)
// and VARNEL_BENCH_HISTORY_RUNS (10).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/sysmacros.h>

#include "allocation_counter.h"
#include "peer_timing.h"
#include "runs/rename_undo.h"
#include "undo/undo_record.h"
#include "utilities/shared_text.h"

namespace {

std::string Digits(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", i);
    return text;
}

}  // namespace

int main() {
    const char* renamesText = std::getenv("VARNEL_BENCH_RENAMES");
    const char* runsText = std::getenv("VARNEL_BENCH_HISTORY_RUNS");
    const int renames = renamesText != nullptr ? std::atoi(renamesText) : 100'000;
    const int runs = runsText != nullptr ? std::atoi(runsText) : 10;
    std::vector<varnel::UndoRecord> history;
    history.reserve(static_cast<std::size_t>(runs));
    std::size_t nameBytes = 0;
    const std::size_t before = varnel::bench::gHeldBytes.load();
    for (int run = 0; run < runs; ++run) {
        varnel::UndoRecord record;
        varnel::RenameList& entries = record.Entries<varnel::RenameEntry>();
        const varnel::SharedText folder("/home/user/photos/run" + std::to_string(run) + "/");
        for (int i = 1; i <= renames; ++i) {
            varnel::RenameEntry entry;
            entry.newName = "photo" + Digits(i) + ".jpg";
            entry.oldName = "IMG_" + Digits(i) + ".jpg";
            entry.folder = folder;
            nameBytes += entry.newName.size() + entry.oldName.size();
            entries.push_back(entry);
            // The identity as the reader thread reads it just after the rename.
            varnel::PathIdentity identity;
            identity.device = makedev(259, 2);
            identity.inode = static_cast<ino_t>(1'000'000 * run + i);
            identity.size = 2'000'000 + i;
            identity.modified = {1'700'000'000 + i, 123'456'789};
            identity.changed = {1'760'000'000, 987'654'321};
            identity.born = timespec{1'700'000'000 + i, 5};
            identity.known = true;
            identity.fileSystem = 1;
            entries.SetIdentity(entries.size() - 1, identity);
        }
        history.push_back(record);  // the history's copy shares the list, as the dispatcher's does
    }
    const double held = static_cast<double>(varnel::bench::gHeldBytes.load() - before);
    const double kept = static_cast<double>(renames) * runs;
    std::printf("(%d runs of %d renames kept, %.1f MB held, %.1f B of names a rename)\n", runs, renames, held / 1e6,
                static_cast<double>(nameBytes) / kept);
    varnel::bench::Budget("undo history: bytes per kept rename beside its names", (held - nameBytes) / kept, "B", 64);
    return history.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}
