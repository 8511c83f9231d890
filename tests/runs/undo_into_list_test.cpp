#include "runs/undo_into_list.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/made_names.h"
#include "support/temp_dir.h"
#include "support/undo_kinds.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

using testing::TempDir;

// The real system, counting the calls that read what a file is: an undo that lists
// what it puts back reads each file once.
class CountingPosix : public PosixApi {
public:
    int Statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) override {
        ++statx;
        return PosixApi::Statx(dirfd, path, flags, mask, out);
    }
    int Stat(const char* path, struct stat* out) override {
        ++other;
        return PosixApi::Stat(path, out);
    }
    int Lstat(const char* path, struct stat* out) override {
        ++other;
        return PosixApi::Lstat(path, out);
    }
    int Fstatat(int dirFd, const char* path, struct stat* out, int flags) override {
        ++other;
        return PosixApi::Fstatat(dirFd, path, out, flags);
    }
    ssize_t Getxattr(const char* path, const char* name, void* value, size_t size) override {
        ++xattrByPath;
        return PosixApi::Getxattr(path, name, value, size);
    }
    ssize_t GetxattrAt(int dirFd, const char* path, const char* name, void* value, size_t size) override {
        ++xattrInFolder;
        return PosixApi::GetxattrAt(dirFd, path, name, value, size);
    }

    std::atomic<int> statx{0};
    std::atomic<int> other{0};
    std::atomic<int> xattrByPath{0};
    std::atomic<int> xattrInFolder{0};
};

// An execute run renaming each row of `folder` to its new name; its record.
UndoRecord Execute(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& renames) {
    RowStore store;
    for (const auto& [from, to] : renames) store.AppendRow(folder, from, {}, 0);
    RunControl control;
    control.TryBegin(TaskKind::Execute);
    RunContext run(RunMode::Execute, 1, {}, control);
    RunRows rows(store, store.RowIds());
    std::vector<std::string> newNames;
    for (const auto& [from, to] : renames) newNames.push_back(to);
    testing::ApplyMadeNames(run, rows, newNames);
    return run.TakeRecord();
}

// Entries read inline and entries read ahead on the reader thread: each restored
// row appears while the undo goes on, with the size, times and attribute word the
// undo read with the file's identity, and nothing is read of it again but the
// attribute word of a name whose leading dot the rename changed.
TEST(UndoIntoList, RowsArriveAsNamesComeBackWithWhatTheUndoRead) {
    struct Case {
        const char* what;
        std::size_t count;
    } cases[] = {
        {"read inline", 6},
        {"read ahead", IdentityReader::kBackgroundFrom + 2 * IdentityReader::kBatch + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::pair<std::string, std::string>> renames;
        for (std::size_t i = 0; i < c.count; ++i) {
            const std::string name = "f" + std::to_string(i);
            dir.Write(name, std::string(i % 7, 'x'));
            renames.emplace_back(name, "g" + std::to_string(i));
        }
        // Read-only, and a hidden name the run made visible.
        ASSERT_EQ(::chmod((dir / "f1").c_str(), 0444), 0);
        renames[2].first = ".f2";
        std::filesystem::rename(dir / "f2", dir / ".f2");
        UndoRecord record = Execute(dir.Path(), renames);
        ASSERT_EQ(UndoReplayCount(record), c.count);

        CountingPosix os;
        RowStore store;
        RunControl control;
        control.TryBegin(TaskKind::Undo);
        ListLoadSettings settings;
        settings.columns =
            ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Attributes) | ColumnBit(ListColumn::Modified);
        UndoHooks hooks;
        RegisterRenameUndoKind(hooks.families);
        std::vector<std::size_t> told;
        bool rowsFollow = true;
        hooks.progress = [&](std::size_t done) {
            told.push_back(done);
            rowsFollow = rowsFollow && store.RowCount() == done && control.currentRow.load() == std::int64_t(done);
        };
        UndoOutcome outcome;
        {
            ListLoad load(store, settings, control, os);
            outcome = ReplayUndoIntoList(record, hooks, load, control, os);
        }
        EXPECT_TRUE(outcome.failedPaths.empty());
        EXPECT_EQ(outcome.restored, c.count);
        ASSERT_EQ(told.size(), c.count);
        EXPECT_EQ(told.back(), c.count);
        EXPECT_TRUE(rowsFollow);

        // One status call a file (its identity and its row), its stored attributes
        // read in its folder; the name that got its dot back has its word read
        // again by its path, the dot being part of it.
        EXPECT_EQ(os.statx.load(), static_cast<int>(c.count));
        EXPECT_EQ(os.xattrInFolder.load(), static_cast<int>(c.count));
        EXPECT_EQ(os.other.load(), 1);
        EXPECT_EQ(os.xattrByPath.load(), 1);

        // Rows came last first; the order puts them back as the record has them.
        ASSERT_EQ(store.RowCount(), c.count);
        EXPECT_EQ(store.Place(0).value().name, renames.back().first);
        store.ApplyOrder(RestoredRowOrder(0, store.RowCount()));
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(store.Place(i).value().name, renames[i].first) << i;
            const std::optional<RowFacts> facts = store.Facts(i);
            ASSERT_TRUE(facts.has_value());
            EXPECT_EQ(facts->size, static_cast<std::int64_t>(i % 7)) << i;
            EXPECT_FALSE(std::isnan(facts->modified)) << i;
        }
        EXPECT_NE(store.Facts(1)->attributes & kAttributeReadOnly, 0u);
        EXPECT_NE(store.Facts(2)->attributes & kAttributeHidden, 0u);
        EXPECT_EQ(store.Facts(3)->attributes, kAttributeNormal);
    }
}

TEST(UndoIntoList, RestoredRowOrderTurnsOnlyTheRowsAfterFirst) {
    EXPECT_EQ(RestoredRowOrder(2, 5), (std::vector<std::uint32_t>{0, 1, 4, 3, 2}));
    EXPECT_EQ(RestoredRowOrder(0, 3), (std::vector<std::uint32_t>{2, 1, 0}));
    EXPECT_EQ(RestoredRowOrder(3, 3), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(RestoredRowOrder(5, 3), (std::vector<std::uint32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace varnel
