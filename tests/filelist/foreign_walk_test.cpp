/*
 * Walks a folder tree on exFAT, NTFS and pass-through FUSE mounts twice, first reading nothing and
 * then asking for the size, modified-time and attribute columns. The second walk must list the
 * same paths in the same order, and each row must hold what reading that path on its own returns.
 * The fixture mounts the file system named by the test parameter and skips when that mount cannot
 * be made. It also claims the run control for a list load before any ListLoad uses it.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filelist/list_load.h"
#include "filelist/row_store.h"
#include "jobs/run_control.h"
#include "support/foreign_mount.h"
#include "utilities/attribute_names.h"

namespace varnel {
namespace {

using testing::ForeignKind;

struct ForeignWalks : ::testing::TestWithParam<ForeignKind> {
    void SetUp() override {
        mount.emplace(GetParam());
        // A non-empty unavailable text means no mount could be made, so the test is skipped with
        // that reason.
        if (!mount->unavailable.empty()) {
            GTEST_SKIP() << testing::ForeignKindName(GetParam()) << " not tested: " << mount->unavailable;
        }
        // The run control must be claimed for a list load here, before either ListLoad in the test
        // runs.
        ASSERT_TRUE(control.TryBegin(TaskKind::ListLoad));
    }
    // Kept optional so the mount can be built in SetUp from the test parameter.
    std::optional<testing::ForeignMount> mount;
    RowStore store;
    RunControl control;
};

// A walk over a card or a share reads each entry's size, time and attribute word
// on the helper threads: every row holds what the entry's own path reads, in the
// order a walk that reads nothing lists them, over more entries than one batch.
TEST_P(ForeignWalks, ColumnsReadAheadMatchWhatEachPathReads) {
    const std::string card = mount->path + "/card";
    for (const char* sub : {"", "/sub", "/sub/deeper"}) {
        std::filesystem::create_directories(card + sub);
        for (int i = 0; i < 300; ++i) {
            // Every 50th file name starts with '.', six per folder, and sizes cycle from 0 to 12
            // bytes.
            const std::string name = (i % 50 == 0 ? "." : "") + std::to_string(i) + ".txt";
            std::ofstream(card + sub + "/" + name) << std::string(static_cast<std::size_t>(i % 13), 'x');
        }
    }
    ListLoadSettings bare;
    // With depth -1 the walk reaches sub/deeper.
    bare.walk.depth = -1;
    ListLoad plain(store, bare, control);
    ASSERT_TRUE(plain.TraverseFolders({card}));
    std::vector<std::string> walked;
    for (std::size_t i = 0; i < store.RowCount(); ++i) walked.push_back(store.FullPath(i));
    // 902 rows: 300 files in each of three folders, plus the folders sub and deeper. The card
    // folder itself is not listed.
    ASSERT_EQ(walked.size(), 902u);

    // The store is emptied so that row indices of the second walk line up with those of the first.
    store.Clear();
    ListLoadSettings settings = bare;
    settings.columns =
        ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Modified) | ColumnBit(ListColumn::Attributes);
    ListLoad load(store, settings, control);
    ASSERT_TRUE(load.TraverseFolders({card}));
    ASSERT_EQ(store.RowCount(), walked.size());
    for (std::size_t i = 0; i < store.RowCount(); ++i) {
        const std::string path = store.FullPath(i);
        SCOPED_TRACE(path);
        ASSERT_EQ(path, walked[i]);
        const RowFacts row = *store.Facts(i);
        const EntryFacts own = ReadEntryFacts(path, true);
        EXPECT_TRUE(row.statRead && row.attributesRead);
        EXPECT_EQ(row.isFolder, own.isFolder);
        EXPECT_EQ(row.size, own.size);
        // A modified time that cannot be read is held in the row as kNoTime.
        EXPECT_EQ(row.modified, own.modified.value_or(kNoTime));
        EXPECT_EQ(row.attributes, own.attributes);
        // The hidden bit must be set exactly on the names that start with '.'.
        EXPECT_EQ((row.attributes & kAttributeHidden) != 0, store.Place(i).value().name.starts_with('.'));
    }
}

// The name generator labels each instance with its file-system kind.
INSTANTIATE_TEST_SUITE_P(Mounts, ForeignWalks,
                         ::testing::Values(ForeignKind::ExFat, ForeignKind::Ntfs, ForeignKind::FusePassthrough),
                         [](const ::testing::TestParamInfo<ForeignKind>& info) {
                             return testing::ForeignKindName(info.param);
                         });

}  // namespace
}  // namespace varnel
