/*
 * Exercises the extended-filter checks one by one: keyword characters found in a name, entry type,
 * attribute words, whole-day dates, sizes with units, broken shortcuts and names that repeat their
 * parent folder. The last test saves a filled-in state through SettingsStore, loads it into a
 * fresh state, and reads one key back as stored text. It then shows PassesExtendedFilters
 * rejecting an entry once any enabled check fails, even when another enabled check passes.
 */
#include "filelist/extended_filters.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utilities/ole_date.h"

namespace varnel {
namespace {

TEST(ExtendedFilters, CharacterOverlap) {
    struct Case {
        const char* keyword;
        const char* name;
        int min;
        bool ignoreCase;
        bool invert;
        bool expected;
    };
    // "报告" against "报表.doc" shares only 报, one character against a minimum of 2, so it fails and
    // the inverted form passes.
    const Case cases[] = {
        {"报告", "年度报告.doc", 2, false, false, true},
        {"报告", "报表.doc", 2, false, false, false},
        {"报告", "报表.doc", 2, false, true, true},
        {"abc", "xAyBzC", 0, true, false, true},  // 0 means 3
        {"abc", "xAyBzC", 0, false, false, false},
        {"aab", "xab", 3, false, false, true},  // a keyword letter counts each time
        {"", "name", 1, false, true, false},    // empty keyword fails, invert not applied
        {"a", "", 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " in " + c.name);
        EXPECT_EQ(TestCharacterOverlap(c.keyword, c.name, c.min, c.ignoreCase, c.invert), c.expected);
    }
}

TEST(ExtendedFilters, TypeAndAttributes) {
    const EntryFacts file{.isFolder = false, .attributes = 0x20};
    const EntryFacts folder{.isFolder = true, .attributes = 0x10};
    const EntryFacts hiddenFolder{.isFolder = true, .attributes = 0x12};
    // 文件 + 无格式 + 取反: files with an extension pass, folders fail.
    EXPECT_TRUE(TestEntryType(file, "a.txt", true, true, true));
    EXPECT_FALSE(TestEntryType(file, "README", true, true, true));
    EXPECT_FALSE(TestEntryType(folder, "dir", true, true, true));
    EXPECT_TRUE(TestEntryType(folder, "dir", false, true, false));
    EXPECT_FALSE(TestEntryType(hiddenFolder, ".dir", false, true, false));
    EXPECT_TRUE(TestEntryType(hiddenFolder, ".dir", false, false, true));  // invert only when strict

    const std::uint32_t readOnlyHidden = 0x01 | 0x02;
    // Against the mask 0x01 | 0x02: the word 0x02 passes only with the third argument set. With
    // both flags off, 0x03 passes, but 0x23, which adds 0x20, fails until the fourth argument is
    // set.
    EXPECT_TRUE(TestAttributes(0x02, readOnlyHidden, true, false));
    EXPECT_FALSE(TestAttributes(0x02, readOnlyHidden, false, false));
    EXPECT_TRUE(TestAttributes(0x03, readOnlyHidden, false, false));
    EXPECT_FALSE(TestAttributes(0x23, readOnlyHidden, false, false));
    EXPECT_TRUE(TestAttributes(0x23, readOnlyHidden, false, true));
}

TEST(ExtendedFilters, DatesCompareWholeDays) {
    // The second argument picks the time field: 1 reads modified here and 0 reads created below.
    // The third is the direction, 0 before, 1 same day, 2 after, as the stored key label shows.
    const double day = *CivilToOleDate({2024, 5, 6});
    const EntryFacts early{.modified = *CivilToOleDate({2024, 5, 6, 0, 0, 0})};
    const EntryFacts late{.modified = *CivilToOleDate({2024, 5, 6, 23, 59, 59})};
    const EntryFacts next{.modified = *CivilToOleDate({2024, 5, 7, 0, 0, 0})};
    for (const EntryFacts* facts : {&early, &late}) {
        // The reference is noon of the same day, yet both midnight and 23:59:59 count as that day.
        EXPECT_TRUE(TestDate(*facts, day + 0.5, 1, 1, false));  // 当天, whatever the time
        EXPECT_FALSE(TestDate(*facts, day, 1, 0, false));       // not before
        EXPECT_FALSE(TestDate(*facts, day, 1, 2, false));       // not after
    }
    EXPECT_TRUE(TestDate(next, day, 1, 2, false));
    EXPECT_TRUE(TestDate(early, day + 1, 1, 0, false));
    // An old date before day 0 orders by its day.
    const EntryFacts old{.created = *CivilToOleDate({1899, 12, 29, 18, 0, 0})};
    // In OLE Automation dates the time part counts forward from the day even below zero, so 18:00
    // on 29 December must still order before 30 December.
    EXPECT_TRUE(TestDate(old, *CivilToOleDate({1899, 12, 30}), 0, 0, false));
    // A creation time the file system does not keep answers nothing.
    EXPECT_FALSE(TestDate(EntryFacts{}, day, 0, 1, false));
}

TEST(ExtendedFilters, Sizes) {
    // Units step by 1024: unit 3 turns 3 into 3 << 30 bytes. Comparison 0 is less than, 1 equal, 2
    // about, 3 greater.
    const std::int64_t threeGiB = 3LL << 30;
    struct Case {
        std::int64_t size;
        double value;
        int unit;
        int comparison;
        bool expected;
    };
    const Case cases[] = {
        {threeGiB, 3, 3, 1, true},  // 3 GiB equals 3 GB
        {threeGiB, 2, 3, 3, true},
        {threeGiB, 4, 3, 0, true},
        {static_cast<std::int64_t>(5.9 * 1024), 5, 1, 2, true},  // about 5 KB
        {6 * 1024, 5, 1, 2, false},
        {105, 100, 0, 2, true},  // within 10 bytes
        {111, 100, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(TestSize(c.size, c.value, c.unit, c.comparison, false), c.expected);
    }
}

TEST(ExtendedFilters, ShortcutsAndParentNames) {
    // The reader answers nullopt for paths it cannot read, and such a shortcut counts as invalid
    // just like a missing target.
    const auto exists = [](std::string_view path) -> std::optional<bool> {
        if (path.find("unreadable") != std::string_view::npos) return std::nullopt;
        return path.find("good") != std::string_view::npos;
    };
    // The upper-case ".LNK" is still treated as a shortcut. A non-shortcut passes only when the
    // last argument inverts the result.
    EXPECT_TRUE(TestInvalidShortcut("/d/bad.LNK", exists, false));
    EXPECT_FALSE(TestInvalidShortcut("/d/good.lnk", exists, false));
    EXPECT_TRUE(TestInvalidShortcut("/d/unreadable.lnk", exists, false));
    EXPECT_FALSE(TestInvalidShortcut("/d/plain.txt", exists, false));
    EXPECT_TRUE(TestInvalidShortcut("/d/plain.txt", exists, true));
    EXPECT_FALSE(TestInvalidShortcut("/d/any.lnk", nullptr, false));  // no reader: cannot tell

    EXPECT_TRUE(TestNameMatchesParent("/music/Album/Album.mp3", false));
    EXPECT_FALSE(TestNameMatchesParent("/music/Album/Other.mp3", false));
    EXPECT_FALSE(TestNameMatchesParent("/x", false));  // no parent name under "/"
}

TEST(ExtendedFilters, SettingsRoundTripAndFirstFailureRejects) {
    testing::TempDir dir;
    ExtendedFilterState saved;
    saved.charEnabled = true;
    saved.keyword = "报告";
    saved.minCharCountText = "2";
    saved.dateEnabled = true;
    saved.date = 45000;
    saved.dateDirection = 2;
    saved.sizeUnit = 3;
    {
        SettingsStore store;
        store.SetFile(dir / "s.ini");
        ASSERT_TRUE(LoadOrSaveExtendedFilters(store, saved, true));
    }
    SettingsStore store;
    store.SetFile(dir / "s.ini");
    ExtendedFilterState loaded;
    // The same call loads when its last argument is false. The minimum count comes back as the
    // text "2", and MinCharCount turns it into a number.
    ASSERT_TRUE(LoadOrSaveExtendedFilters(store, loaded, false));
    EXPECT_TRUE(loaded.charEnabled);
    EXPECT_EQ(loaded.keyword, "报告");
    EXPECT_EQ(loaded.MinCharCount(), 2);
    EXPECT_DOUBLE_EQ(loaded.date, 45000);
    EXPECT_EQ(loaded.dateDirection, 2);
    EXPECT_EQ(loaded.sizeUnit, 3);
    // The direction is stored as the plain text "2" under this section and key.
    store.SelectSection("扩展过滤_日期");
    EXPECT_EQ(store.ReadText("日期方向（0、之前 1、当天 2、之后）"), "2");

    ExtendedFilterState only;
    only.charEnabled = true;
    only.keyword = "报告";
    only.minCharCountText = "2";
    EXPECT_TRUE(PassesExtendedFilters(only, "/d/年度报告.doc", "年度报告.doc", {}, nullptr));
    // "年度报告.doc" differs from its parent folder "d", so enabling the parent-name check rejects it
    // although the keyword check still passes.
    only.parentEnabled = true;
    EXPECT_FALSE(PassesExtendedFilters(only, "/d/年度报告.doc", "年度报告.doc", {}, nullptr));
}

}  // namespace
}  // namespace varnel
