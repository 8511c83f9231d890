/*
 * Tests how the undo manager shows and edits a history of undo records: the name and count in the
 * record list, the columns, cells and image path of the detail list, moving records, deleting
 * entries, and clamping the selection. Records are filled directly through Entries<T>(), several
 * through the Renames helper. Family kinds are read through a registry: EveryUndoKind(), one
 * filled in the test, or an empty one. No state is shared between tests; each builds its own
 * records, registry and spool.
 */
#include "undo/undo_manager.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "support/undo_kinds.h"
#include "undo/undo_spool.h"

namespace varnel {
namespace {

using testing::TempDir;

// Entries of family kinds the undo record cannot know: the tag kind's with the
// versions its columns follow, and bare paths of the shortcut and tag kinds.
struct Versions {
    // kKind files these entries under the tag kind, so the record below is named and laid out as
    // kTagUndoKind although the record type has no tag entry of its own.
    static constexpr UndoKind kKind = &kTagUndoKind;
    std::string path;
    // Chooses which of the two layouts the family's titles and cells return for an entry.
    bool both = false;
};
template <UndoKind Kind>
struct Note {
    // One template gives the shortcut and tag kinds two distinct entry types, so a record can hold
    // separate lists of each (see the deletion test).
    static constexpr UndoKind kKind = Kind;
    std::string path;
};

// Entry i renames "old<i>" to "new<i>" in "/d/"; Renames(2) holds old0→new0 and old1→new1, with
// oldName as the second field.
UndoRecord Renames(int count) {
    UndoRecord record;
    for (int i = 0; i < count; ++i) {
        record.Entries<RenameEntry>().push_back(
            {"new" + std::to_string(i), "old" + std::to_string(i), "/d/", false, {}});
    }
    return record;
}

TEST(UndoManager, RecordLinesAndDetailLayoutsFollowTheKindOrders) {
    // A rename run in transfer mode holds moves and renames: the record list names
    // the moves, the detail list shows the renames.
    UndoRecord mixed = Renames(2);
    mixed.Entries<TransferEntry>().push_back({"/t/a", "/s/a", {}});
    // The record list goes by the transfer kind, first in its order, and counts only its single
    // entry; the detail layout below goes by the rename kind instead.
    EXPECT_EQ(DescribeUndoRecord(mixed).kindName, "变更路径");
    EXPECT_EQ(DescribeUndoRecord(mixed).count, 1u);
    // Rows count the rename entries (2), not the transfer entry.
    const UndoDetailLayout layout = UndoDetailLayoutOf(mixed, EveryUndoKind());
    ASSERT_EQ(layout.kind, &kRenameUndoKind);
    EXPECT_EQ(layout.titles, (std::vector<std::string>{"原文件名", "新文件名", "目录"}));
    EXPECT_EQ(layout.rows, 2u);
    EXPECT_EQ(UndoDetailCells(mixed, &kRenameUndoKind, 1, EveryUndoKind()),
              (std::vector<std::string>{"old1", "new1", "/d/"}));
    // The image path joins folder and new name: "/d/" + "new1".
    EXPECT_EQ(UndoDetailImagePath(mixed, &kRenameUndoKind, 1, EveryUndoKind()), "/d/new1");

    // An empty record: no kind, count 0.
    EXPECT_EQ(DescribeUndoRecord(UndoRecord{}).kindName, "");
    EXPECT_EQ(DescribeUndoRecord(UndoRecord{}).count, 0u);
    // With no entries there is no kind to lay out, so the layout's kind is null.
    EXPECT_FALSE(UndoDetailLayoutOf(UndoRecord{}, EveryUndoKind()).kind);

    UndoRecord attributes;
    attributes.Entries<AttributeEntry>().push_back({"/p", 0x21});
    EXPECT_EQ(UndoDetailCells(attributes, &kAttributeUndoKind, 0, EveryUndoKind())[0], "/p");
    // Only that the attribute cell is filled is checked, not its text.
    EXPECT_FALSE(UndoDetailCells(attributes, &kAttributeUndoKind, 0, EveryUndoKind())[1].empty());

    // Times: the local date-times recorded; a creation time not recorded is blank.
    {
        // Pinning the zone to UTC fixes the text: 1'000'000'000 reads as 2001-09-09 01:46:40 and
        // 946'684'800 as 2000-01-01 00:00:00; the 5 beside the first does not show.
        testing::ScopedTimeZone zone("UTC0");
        UndoRecord times;
        // The first time is nullopt, so its cell is the blank second one.
        times.Entries<FileTimesEntry>().push_back({"/t", std::nullopt, {1'000'000'000, 5}, {946'684'800, 0}});
        EXPECT_EQ(UndoDetailCells(times, &kTimeUndoKind, 0, EveryUndoKind()),
                  (std::vector<std::string>{"/t", "", "2001-09-09 01:46:40", "2000-01-01 00:00:00"}));
    }

    UndoRecord split;
    split.Entries<SplitEntry>().push_back({});
    split.Entries<SplitEntry>()[0].sourcePath = "/big";
    split.Entries<SplitEntry>()[0].pieceFiles.resize(3);
    // A split row shows the source path and the number of piece files, here 3.
    EXPECT_EQ(UndoDetailCells(split, &kSplitUndoKind, 0, EveryUndoKind()), (std::vector<std::string>{"/big", "3 个"}));

    // A family's kind: the columns follow what its family makes of the first
    // entry, the cells after the path are the family's (as many as the columns);
    // a kind nobody entered shows its paths.
    UndoRecord tags;
    tags.Entries<Versions>().push_back({"/a.mp3", false});
    tags.Entries<Versions>().push_back({"/b.mp3", true});
    UndoFamily<Versions> family;
    // Titles come from the first entry only: /a.mp3 has both=false, so the layout has two columns
    // even though /b.mp3 has both=true.
    family.titles = [](const Versions& first) {
        return first.both ? std::vector<std::string>{"MP3文件", "原ID3v1", "原ID3v2"}
                          : std::vector<std::string>{"MP3文件", "原ID3v2"};
    };
    family.cells = [](const Versions& entry) {
        return entry.both ? std::vector<std::string>{entry.path, "v1 text", "v2 text"}
                          : std::vector<std::string>{entry.path, "v2 text"};
    };
    UndoFamilyRegistry families;
    families.Register(family);
    EXPECT_EQ(DescribeUndoRecord(tags).kindName, "MP3标签");
    EXPECT_EQ(DescribeUndoRecord(tags).count, 2u);
    const UndoDetailLayout tagLayout = UndoDetailLayoutOf(tags, families);
    EXPECT_EQ(tagLayout.kind, &kTagUndoKind);
    EXPECT_EQ(tagLayout.titles, (std::vector<std::string>{"MP3文件", "原ID3v2"}));
    EXPECT_EQ(tagLayout.rows, 2u);
    EXPECT_EQ(UndoDetailCells(tags, &kTagUndoKind, 0, families), (std::vector<std::string>{"/a.mp3", "v2 text"}));
    // The family returns three cells for /b.mp3, but only as many as the two columns are kept, so
    // "v2 text" is dropped.
    EXPECT_EQ(UndoDetailCells(tags, &kTagUndoKind, 1, families), (std::vector<std::string>{"/b.mp3", "v1 text"}));
    // A row past the end (5 of 2) gives no cells rather than failing.
    EXPECT_TRUE(UndoDetailCells(tags, &kTagUndoKind, 5, families).empty());
    // With the kind not entered, the layout falls back to one path column and each row to its
    // path.
    EXPECT_EQ(UndoDetailLayoutOf(tags, UndoFamilyRegistry{}).titles, (std::vector<std::string>{"路径"}));
    EXPECT_EQ(UndoDetailCells(tags, &kTagUndoKind, 1, UndoFamilyRegistry{}), (std::vector<std::string>{"/b.mp3"}));
}

TEST(UndoManager, ContentShowsItsFirstBytesUpToAZero) {
    TempDir dir;
    // Store returns an expected value; the bytes live in a file under dir/spool.
    UndoSpool spool(dir / "spool");
    UndoRecord record;
    ContentEntry entry;
    entry.path = "/f.txt";
    // The cell stops at the zero byte, so "after" never shows.
    entry.originalBytes = *spool.Store(std::string("第一行文字") + std::string(1, '\0') + "after");
    record.Entries<ContentEntry>().push_back(entry);
    ContentEntry long_entry;
    long_entry.originalBytes = *spool.Store(std::string(80, 'x'));
    record.Entries<ContentEntry>().push_back(long_entry);
    EXPECT_EQ(UndoDetailCells(record, &kContentUndoKind, 0, EveryUndoKind())[1], "第一行文字");
    // Of the 80 bytes, only the first 50 are shown.
    EXPECT_EQ(UndoDetailCells(record, &kContentUndoKind, 1, EveryUndoKind())[1], std::string(50, 'x'));
}

TEST(UndoManager, MovingStopsAtTheEndsWithItsNotice) {
    std::vector<UndoRecord> history = {Renames(1), Renames(2), Renames(3)};
    // Moving the first record up, the last down, or an index past the end (7 of 3) is refused and
    // leaves the history as it was.
    EXPECT_FALSE(MoveUndoRecord(history, 0, true));
    EXPECT_FALSE(MoveUndoRecord(history, 2, false));
    EXPECT_FALSE(MoveUndoRecord(history, 7, true));
    // Moving record 0 down swaps it with record 1 and returns the new index, 1.
    EXPECT_EQ(MoveUndoRecord(history, 0, false), 1u);
    EXPECT_EQ(history[0].Entries<RenameEntry>().size(), 2u);
    EXPECT_EQ(history[1].Entries<RenameEntry>().size(), 1u);
    // Record 2 moves up to index 1, bringing its 3 entries there.
    EXPECT_EQ(MoveUndoRecord(history, 2, true), 1u);
    EXPECT_EQ(history[1].Entries<RenameEntry>().size(), 3u);
    EXPECT_EQ(UndoMoveRefusedText(true), "这是第一个撤销记录，不能上移啦！");
    EXPECT_EQ(UndoMoveRefusedText(false), "这是最后一个撤销记录，不能下移啦！");
}

TEST(UndoManager, DeletingEntriesKeepsTheOthersInOrder) {
    UndoRecord record = Renames(5);
    // From five entries only indices 1 and 3 go: the second 3 and the stray 9 count for nothing,
    // so 2 is returned.
    EXPECT_EQ(DeleteUndoEntries(record, {3, 1, 3, 9}), 2u);  // duplicates and strays ignored
    ASSERT_EQ(record.Entries<RenameEntry>().size(), 3u);
    EXPECT_EQ(record.Entries<RenameEntry>()[0].oldName, "old0");
    EXPECT_EQ(record.Entries<RenameEntry>()[1].oldName, "old2");
    EXPECT_EQ(record.Entries<RenameEntry>()[2].oldName, "old4");
    EXPECT_EQ(DeleteUndoEntries(record, {0, 1, 2}), 3u);
    EXPECT_TRUE(record.Entries<RenameEntry>().empty());
    // Deleting from an empty list removes and returns 0.
    EXPECT_EQ(DeleteUndoEntries(record, {0}), 0u);

    // Family entries are counted within their kind; another kind's stay.
    UndoRecord family;
    for (const char* path : {"/s0", "/s1", "/s2"}) {
        family.Entries<Note<&kShortcutUndoKind>>().push_back({path});
        family.Entries<Note<&kTagUndoKind>>().push_back({path + std::string(".mp3")});
    }
    // Indices count within the tag kind, first in the detail order: 2 and 0 remove /s2.mp3 and
    // /s0.mp3, 7 is past the end, and no shortcut entry is touched.
    EXPECT_EQ(DeleteUndoEntries(family, {2, 0, 7}), 2u);  // the tag kind comes first in the detail order
    std::vector<std::string> left;
    for (const auto& entry : family.Entries<Note<&kShortcutUndoKind>>()) left.push_back(entry.path);
    for (const auto& entry : family.Entries<Note<&kTagUndoKind>>()) left.push_back(entry.path);
    EXPECT_EQ(left, (std::vector<std::string>{"/s0", "/s1", "/s2", "/s1.mp3"}));
}

TEST(UndoManager, TheSelectionAlwaysNamesARecord) {
    // -1 (no selection) stays; an index past the end clamps to the last (5 of 3 gives 2); with no
    // records the result is -1.
    EXPECT_EQ(ClampUndoSelection(-1, 3), -1);
    EXPECT_EQ(ClampUndoSelection(1, 3), 1);
    EXPECT_EQ(ClampUndoSelection(5, 3), 2);
    EXPECT_EQ(ClampUndoSelection(0, 0), -1);
}

}  // namespace
}  // namespace varnel
