#include "filelist/row_store.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

CellFormatters TestFormatters() {
    return {[](std::int64_t size) { return std::to_string(size) + " B"; },
            [](std::string_view ext) { return ext.empty() ? std::string("无格式文件") : std::string(ext) + " 文件"; },
            [](std::uint32_t attributes) { return "attr" + std::to_string(attributes); },
            [](double when) { return "t" + std::to_string(static_cast<int>(when)); }};
}

std::string JoinedRow(const RowStore& store, std::size_t row) {
    std::string text;
    store.JoinRowCells(row, text);
    return text;
}

TEST(RowStore, CellsFollowTheColumnsFilledAtLoad) {
    RowStore store;
    store.SetFormatters(TestFormatters());
    RowFacts file{.size = 3'221'225'472, .attributes = 0x20, .created = kNoTime, .modified = 45000, .accessed = 45001};
    const ColumnMask all = ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Type) |
                           ColumnBit(ListColumn::Attributes) | ColumnBit(ListColumn::Created) |
                           ColumnBit(ListColumn::Modified) | ColumnBit(ListColumn::Accessed);
    store.AppendRow("/data", "big.iso", file, all);
    store.AppendRow("/data/", "folder", RowFacts{.isFolder = true}, ColumnBit(ListColumn::Type));
    store.AppendRow("/data", "plain", file, ColumnBit(ListColumn::Accessed));

    EXPECT_EQ(store.GetCellText(0, ListColumn::Name), "big.iso");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Size), "3221225472 B");  // 3 GiB: sizes are 64-bit
    EXPECT_EQ(store.GetCellText(0, ListColumn::Type), "iso 文件");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Attributes), "attr32");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Created), "无数据");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Modified), "t45000");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Folder), "/data/");
    EXPECT_EQ(store.FullPath(0), "/data/big.iso");
    EXPECT_EQ(store.GetCellText(1, ListColumn::Type), "文件夹");
    // Only the columns shown at load carry text.
    EXPECT_EQ(store.GetCellText(2, ListColumn::Size), "");
    EXPECT_EQ(store.GetCellText(2, ListColumn::Modified), "");
    EXPECT_EQ(store.GetCellText(2, ListColumn::Accessed), "t45001");
    // Outside the list: "".
    EXPECT_EQ(store.GetCellText(3, ListColumn::Name), "");
    EXPECT_EQ(store.GetCellText(0, 9), "");
    EXPECT_EQ(store.GetCellText(0, -1), "");
}

TEST(RowStore, SetCellTextRenamesMovesAndOverrides) {
    RowStore store;
    store.SetFormatters(TestFormatters());
    store.AppendRow("/a", "old.txt", RowFacts{.size = 5}, ColumnBit(ListColumn::Size));
    store.SetCellText(0, ListColumn::Name, "new name.txt");
    store.SetCellText(0, ListColumn::Folder, "/b");
    store.SetCellText(0, ListColumn::Preview, "√");
    store.SetCellText(0, ListColumn::Size, "custom");
    store.SetCellText(7, ListColumn::Preview, "ignored");
    EXPECT_EQ(store.FullPath(0), "/b/new name.txt");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "√");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Size), "custom");
    store.SetCellText(0, ListColumn::Preview, "");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "");
}

// The readers of many rows at once give what the one-row readers give, in any
// row order, for every column (stored, formatted, set over a formatted value,
// shown or not), and "" for a row outside the list or a column that is none.
TEST(RowStore, BlockReadersGiveWhatTheRowReadersGive) {
    RowStore store;
    store.SetFormatters(TestFormatters());
    const ColumnMask all = ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Type) |
                           ColumnBit(ListColumn::Attributes) | ColumnBit(ListColumn::Created) |
                           ColumnBit(ListColumn::Modified) | ColumnBit(ListColumn::Accessed);
    for (int i = 0; i < 9000; ++i) {
        const RowFacts facts{
            .size = i, .attributes = 0x20, .created = kNoTime, .modified = 45000.0 + i, .isFolder = i % 7 == 0};
        store.AppendRow("/data/" + std::to_string(i % 13), "name" + std::to_string(i) + (i % 3 ? ".txt" : ""), facts,
                        i % 2 ? all : ColumnMask{0});
        if (i % 5 == 0)
            store.SetCellText(static_cast<std::size_t>(i), ListColumn::Preview, "preview " + std::to_string(i));
        if (i % 11 == 0) store.SetCellText(static_cast<std::size_t>(i), ListColumn::Size, "set " + std::to_string(i));
    }
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < 9000; ++i) rows.push_back((i * 7919) % 9000);  // every row, out of order
    rows.push_back(9000);                                                        // outside the list
    rows.push_back(3);                                                           // twice
    for (int column = -1; column <= kListColumnCount; ++column) {
        SCOPED_TRACE(column);
        std::vector<std::string> seen(rows.size(), "(not visited)");
        std::size_t visits = 0;
        store.VisitCellTexts(rows, column, [&](std::size_t i, std::string_view text) {
            EXPECT_EQ(i, visits++);
            seen[i] = std::string(text);
        });
        ASSERT_EQ(visits, rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(seen[i], store.GetCellText(rows[i], column)) << rows[i];
    }

    for (const auto& [first, count] : {std::pair<std::size_t, std::size_t>{0, 9000}, {8990, 20}, {9000, 2}, {5, 0}}) {
        std::string joined = "kept:";
        std::vector<std::size_t> ends{99};
        store.JoinRowCellsOfBlock(first, count, joined, ends);
        ASSERT_EQ(ends.size(), count + 1);
        std::string expected = "kept:";
        for (std::size_t row = first; row < first + count; ++row) {
            expected += JoinedRow(store, row);
            EXPECT_EQ(ends[row - first + 1], expected.size());
            expected += '\0';
        }
        EXPECT_EQ(joined, expected);
    }
}

// A row's place read by index is its name and folder cells and the kind it was
// loaded with, the same as read by its identity, through renames, moves, a moved
// folder and deletions; outside the list there is none.
TEST(RowStore, APlaceByIndexIsTheRowsCellsAndKind) {
    RowStore store;
    for (int i = 0; i < 6; ++i) {
        store.AppendRow(i < 3 ? "/a" : "/a/sub", "n" + std::to_string(i), RowFacts{.isFolder = i % 2 == 0}, 0);
    }
    const std::function<void()> changes[] = {
        [] {},
        [&] { store.SetCellText(1, ListColumn::Name, "renamed"); },
        [&] { store.SetCellText(4, ListColumn::Folder, "/elsewhere"); },
        [&] { store.FollowFolderMove("/a/sub", "/b/sub"); },
        [&] {
            store.DeleteRows({0, 2});
        },
    };
    for (std::size_t step = 0; step < std::size(changes); ++step) {
        changes[step]();
        for (std::size_t row = 0; row < store.RowCount(); ++row) {
            const std::optional<RowPlace> place = store.Place(row);
            ASSERT_TRUE(place.has_value()) << step << ' ' << row;
            EXPECT_EQ(place->name, store.GetCellText(row, ListColumn::Name)) << step << ' ' << row;
            EXPECT_EQ(place->folder, store.GetCellText(row, ListColumn::Folder)) << step << ' ' << row;
            // Rows loaded with an even number are folders; "renamed" was row 1.
            const bool loadedAsFolder = place->name != "renamed" && std::stoul(place->name.substr(1)) % 2 == 0;
            EXPECT_EQ(place->isFolder, loadedAsFolder) << step << ' ' << row;
            std::size_t hint = 0;
            const std::optional<RowPlace> byId = store.PlaceOf(store.IdOf(row), hint);
            ASSERT_TRUE(byId.has_value()) << step << ' ' << row;
            EXPECT_EQ(std::tie(byId->name, byId->folder, byId->isFolder),
                      std::tie(place->name, place->folder, place->isFolder))
                << step << ' ' << row;
        }
        EXPECT_FALSE(store.Place(store.RowCount()).has_value()) << step;
    }
    EXPECT_EQ(store.FullPath(2), "/elsewhere/n4");
    EXPECT_EQ(store.Place(3).value().folder, "/b/sub/");
}

TEST(RowStore, IdentitySurvivesDeletions) {
    RowStore store;
    for (int i = 0; i < 10; ++i) store.AppendRow("/f", "n" + std::to_string(i), {}, 0);
    const auto id7 = store.IdOf(7);
    store.DeleteRows({1, 3, 3, 5});
    EXPECT_EQ(store.RowCount(), 7u);
    EXPECT_EQ(store.FindRow(id7, 7), 4u);
    EXPECT_EQ(store.Place(4).value().name, "n7");
    const auto id1 = store.IdOf(1);
    store.DeleteRow(1);
    EXPECT_FALSE(store.FindRow(id1).has_value());
    store.Clear();
    EXPECT_EQ(store.RowCount(), 0u);
    EXPECT_EQ(store.IdOf(0), 0u);
}

// The identities a run takes are the rows' own, however the list came to be:
// rows numbered in turn as a load leaves them, and rows whose numbers a deletion,
// a reordering or a load after emptying broke, whole or from a row on.
TEST(RowStore, IdentitiesForARunAreTheRowsOwn) {
    const struct {
        const char* what;
        std::function<void(RowStore&)> change;
        std::size_t first;
        std::size_t count;
    } cases[] = {
        {"as loaded", [](RowStore&) {}, 0, SIZE_MAX},
        {"from a row on, some", [](RowStore&) {}, 3, 4},
        {"past the end", [](RowStore&) {}, 12, 5},
        {"a row deleted", [](RowStore& store) { store.DeleteRow(5); }, 0, SIZE_MAX},
        {"the rows deleted before the ones taken",
         [](RowStore& store) {
             store.DeleteRows({0, 1});
         },
         2, SIZE_MAX},
        {"two rows swapped",
         [](RowStore& store) {
             std::vector<std::uint32_t> order{0, 1, 2, 3, 4, 5, 6, 7, 9, 8};
             store.ApplyOrder(std::move(order));
         },
         0, SIZE_MAX},
        {"loaded again after emptying",
         [](RowStore& store) {
             store.Clear();
             for (int i = 0; i < 6; ++i) store.AppendRow("/g/", "m" + std::to_string(i), {}, 0);
         },
         0, SIZE_MAX},
        {"a row added after a deletion",
         [](RowStore& store) {
             store.DeleteRow(9);
             store.AppendRow("/g/", "later", {}, 0);
         },
         0, SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowStore store;
        for (int i = 0; i < 10; ++i) store.AppendRow("/f/", "n" + std::to_string(i), {}, 0);
        c.change(store);
        const std::vector<RowStore::RowId> expected = store.RowIds(c.first, c.count);
        const RowIdList ids = store.RowIdsForRun(c.first, c.count);
        ASSERT_EQ(ids.size(), expected.size());
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], expected[i]) << i;
        std::vector<RowStore::RowId> room;
        for (std::size_t from = 0; from < ids.size(); ++from) {
            const auto slice = ids.Slice(from, ids.size() - from, room);
            EXPECT_TRUE(std::equal(slice.begin(), slice.end(), expected.begin() + static_cast<std::ptrdiff_t>(from)))
                << from;
        }
    }
}

// A first preview of a long list, written block by block as a run gives them
// (with the rows still to come), puts each text into its own row: when later
// texts outgrow the room the first blocks took, over rows that left before it,
// and again when a second preview writes over it.
TEST(RowStore, ALargeFirstPreviewReadsBackRowByRow) {
    constexpr std::size_t kRows = 200'000;  // cells past one huge page
    constexpr std::size_t kBlock = 512;
    const std::vector<std::size_t> noRows;
    const std::vector<std::size_t> someRows{0, 1, 777, 100'000, kRows - 1};
    for (const std::vector<std::size_t>* deletedRows : {&noRows, &someRows}) {
        SCOPED_TRACE(deletedRows->size());
        RowStore store;
        for (std::size_t i = 0; i < kRows; ++i) store.AppendRow("/f/", std::to_string(i), {}, 0);
        const std::vector<RowStore::RowId> loaded = store.RowIds();
        store.DeleteRows(*deletedRows);
        // Texts that grow down the list, far past what the first block suggests.
        const auto preview = [](int round, std::size_t i) {
            return "p" + std::to_string(round) + std::string(i / 20'000, '+') + std::to_string(i);
        };
        for (const int round : {1, 2}) {
            std::size_t hint = 0;
            for (std::size_t first = 0; first < kRows; first += kBlock) {
                const std::size_t count = std::min(kBlock, kRows - first);
                PackedTexts texts;
                for (std::size_t i = first; i < first + count; ++i) texts.Add(preview(round, i));
                store.SetCellTextsOf(std::span(loaded).subspan(first, count), hint, ColumnIndex(ListColumn::Preview),
                                     texts, kRows - first - count);
            }
            for (std::size_t row = 0; row < store.RowCount(); ++row) {
                ASSERT_EQ(store.GetCellText(row, ListColumn::Preview),
                          preview(round, std::stoul(store.Place(row).value().name)))
                    << row;
            }
        }
    }
}

// Loads of different sizes into one store, each past the size of the store's
// chunks of rows and of names (and one name longer than a whole chunk), emptied in
// between: every load reads back exactly what it put in, through reordering and
// deletions, whatever room an earlier load left behind.
TEST(RowStore, LoadsAgainAfterClearAcrossChunks) {
    RowStore store;
    store.SetFormatters(TestFormatters());
    const std::string huge(1'500'000, 'h');
    const ColumnMask sized = ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Modified);
    for (const std::size_t count : {40'000u, 17'000u, 60'000u, 5u}) {
        const auto nameOf = [&](std::size_t i) {
            return i == 2 ? huge : "a rather long file name number " + std::to_string(i) + ".txt";
        };
        for (std::size_t i = 0; i < count; ++i) {
            // Even rows carry facts read from disk, odd ones the defaults.
            const RowFacts facts = i % 2 == 0
                                       ? RowFacts{.size = std::int64_t(i) * 3, .modified = double(i), .statRead = true}
                                       : RowFacts{};
            store.AppendRow("/d" + std::to_string(i % 3), nameOf(i), facts, sized);
        }
        ASSERT_EQ(store.RowCount(), count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(store.FullPath(i), "/d" + std::to_string(i % 3) + "/" + nameOf(i)) << count << " " << i;
            ASSERT_EQ(store.GetCellText(i, ListColumn::Size), i % 2 == 0 ? std::to_string(i * 3) + " B" : "0 B");
            ASSERT_EQ(store.GetCellText(i, ListColumn::Modified), i % 2 == 0 ? "t" + std::to_string(i) : "无数据");
            ASSERT_EQ(store.Facts(i)->statRead, i % 2 == 0);
        }

        // Reversed, then every third row deleted: the rest keep their cells and ids.
        std::vector<RowStore::RowId> ids = store.RowIds();
        std::vector<std::uint32_t> reversed(count);
        for (std::size_t i = 0; i < count; ++i) reversed[i] = static_cast<std::uint32_t>(count - 1 - i);
        store.ApplyOrder(std::move(reversed));
        std::vector<std::size_t> doomed;
        for (std::size_t row = 0; row < count; row += 3) doomed.push_back(row);
        store.DeleteRows(doomed);
        ASSERT_EQ(store.RowCount(), count - doomed.size());
        // A row kept sits where the reversal and the deletions put it; a row deleted
        // is found nowhere (its id is gone from the list, and a lookup of every
        // sixteenth, which scans the whole list, finds nothing).
        const std::vector<RowStore::RowId> kept = store.RowIds();
        const std::set<RowStore::RowId> keptIds(kept.begin(), kept.end());
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t before = count - 1 - i;  // its row after the reversal
            if (before % 3 == 0) {
                ASSERT_FALSE(keptIds.contains(ids[i])) << i;
                if (i % 16 == 0) {
                    ASSERT_FALSE(store.FindRow(ids[i]).has_value()) << i;
                }
                continue;
            }
            const std::size_t row = before - (before / 3 + 1);
            const auto found = store.FindRow(ids[i], row);
            ASSERT_EQ(found, std::optional<std::size_t>(row)) << i;
            ASSERT_EQ(store.Place(*found).value().name, nameOf(i));
            ASSERT_EQ(store.GetCellText(*found, ListColumn::Size), i % 2 == 0 ? std::to_string(i * 3) + " B" : "0 B");
        }
        store.Clear();
        EXPECT_EQ(store.RowCount(), 0u);
        EXPECT_EQ(store.GetCellText(0, ListColumn::Name), "");
    }
}

// Preview cells rewritten again and again, with texts longer (past the room they
// had, until the room given up outweighs the rest), shorter, empty, and one larger
// than a whole chunk, while rows leave, change order and the list is loaded again:
// every reader gives each row the text last written into it and no other.
TEST(RowStore, PreviewCellsHoldTheLastTextWrittenThroughEveryChange) {
    RowStore store;
    constexpr std::size_t kRows = 3000;
    const std::string huge(1'200'000, 'p');
    std::map<RowStore::RowId, std::string> expected;  // by identity: the text each row must show
    const auto write = [&](std::size_t row, std::string text) {
        store.SetCellText(row, ListColumn::Preview, text);
        expected[store.IdOf(row)] = std::move(text);
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(store.RowCount(), expected.size());
        std::vector<std::uint32_t> all(store.RowCount());
        for (std::size_t row = 0; row < all.size(); ++row) all[row] = static_cast<std::uint32_t>(row);
        std::vector<std::string> visited(all.size());
        store.VisitCellTexts(all, ColumnIndex(ListColumn::Preview),
                             [&](std::size_t i, std::string_view text) { visited[i] = std::string(text); });
        for (std::size_t row = 0; row < store.RowCount(); ++row) {
            const std::string& text = expected.at(store.IdOf(row));
            ASSERT_EQ(store.GetCellText(row, ListColumn::Preview), text) << row;
            ASSERT_EQ(visited[row], text) << row;
            ASSERT_EQ(JoinedRow(store, row), store.Place(row).value().name + text + "/d/") << row;
        }
    };
    for (int load = 0; load < 2; ++load) {
        expected.clear();
        for (std::size_t i = 0; i < kRows; ++i) {
            store.AppendRow("/d/", "n" + std::to_string(i), {}, 0);
            expected[store.IdOf(i)] = "";
        }
        check("loaded");
        // Each round's texts are longer than the last: enough room is given up for
        // the texts to be stored again more than once.
        for (std::size_t round = 1; round <= 12; ++round) {
            for (std::size_t row = 0; row < store.RowCount(); ++row) {
                write(row, std::to_string(round) + ":" + std::string(round * 150 + row % 5, 'a' + row % 26));
            }
        }
        check("grown");
        for (std::size_t row = 0; row < store.RowCount(); ++row) {
            write(row, row % 4 == 0   ? std::string()
                       : row % 4 == 1 ? "short " + std::to_string(row)
                                      : "预览 " + store.Place(row).value().name);
        }
        write(7, huge);
        check("shrunk");
        std::vector<std::uint32_t> reversed(store.RowCount());
        for (std::size_t i = 0; i < reversed.size(); ++i)
            reversed[i] = static_cast<std::uint32_t>(reversed.size() - 1 - i);
        store.ApplyOrder(std::move(reversed));
        std::vector<std::size_t> doomed;
        for (std::size_t row = 0; row < store.RowCount(); row += 2) doomed.push_back(row);
        for (const std::size_t row : doomed) expected.erase(store.IdOf(row));
        store.DeleteRows(doomed);
        check("reversed and halved");
        // The rows left grow once more, past the room the halved list gave up.
        for (std::size_t row = 0; row < store.RowCount(); ++row)
            write(row, std::string(2100 + row, 'z') + store.Place(row).value().name);
        check("grown after the deletions");
        store.Clear();
        EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "");
    }
}

// Facts filled in later for a row loaded without them (a column shown afterwards)
// are the row's own: its neighbours keep theirs.
TEST(RowStore, FactsFilledLaterBelongToTheirRow) {
    RowStore store;
    store.SetFormatters(TestFormatters());
    for (int i = 0; i < 4; ++i) store.AppendRow("/f", "n" + std::to_string(i), {}, 0);
    const ColumnMask size = ColumnBit(ListColumn::Size);
    const std::vector<RowStore::RowId> lacking = store.ShowColumnsForLoadedRows(size);
    ASSERT_EQ(lacking.size(), 4u);
    std::size_t hint = 0;
    ASSERT_TRUE(store.FillFactsOf(lacking[1], hint, RowFacts{.size = 11, .statRead = true}, size));
    ASSERT_TRUE(store.FillFactsOf(lacking[3], hint, RowFacts{.size = 33, .statRead = true}, size));
    EXPECT_EQ(store.GetCellText(0, ListColumn::Size), "");
    EXPECT_EQ(store.GetCellText(1, ListColumn::Size), "11 B");
    EXPECT_EQ(store.GetCellText(2, ListColumn::Size), "");
    EXPECT_EQ(store.GetCellText(3, ListColumn::Size), "33 B");
    // Attributes read later keep the size read before.
    const ColumnMask attributes = ColumnBit(ListColumn::Attributes);
    ASSERT_TRUE(store.FillFactsOf(lacking[1], hint, RowFacts{.attributes = 7, .attributesRead = true}, attributes));
    EXPECT_EQ(store.GetCellText(1, ListColumn::Size), "11 B");
    EXPECT_EQ(store.GetCellText(1, ListColumn::Attributes), "attr7");
    EXPECT_EQ(store.Facts(1)->statRead, true);
}

// What only some rows hold (size and times, attributes, a preview) stays with its
// row: when the first row to hold it comes late in the list, when rows without it
// are added after it, when the rows are shuffled and some deleted, and after the
// list is emptied and loaded again.
TEST(RowStore, FactsAndPreviewsStayWithTheirRows) {
    RowStore store;
    store.SetFormatters(TestFormatters());
    constexpr std::size_t kRows = 40'000;  // past a chunk of rows and of facts
    const ColumnMask shown =
        ColumnBit(ListColumn::Size) | ColumnBit(ListColumn::Attributes) | ColumnBit(ListColumn::Modified);
    // Row i holds size and times from row 20,000 on (every third row), attributes
    // from row 30,000 on (every fifth) and, once written, a preview (every seventh
    // from row 10,000 on, before the rows added last).
    const auto statRead = [](std::size_t i) { return i >= 20'000 && i % 3 == 0; };
    const auto attributesRead = [](std::size_t i) { return i >= 30'000 && i % 5 == 0; };
    const auto previewOf = [](std::size_t i) {
        return i >= 10'000 && i < kRows && i % 7 == 0 ? "p" + std::to_string(i) : "";
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (std::size_t row = 0; row < store.RowCount(); ++row) {
            const std::size_t i = std::stoul(store.Place(row).value().name.substr(1));
            const std::string number = std::to_string(i);
            ASSERT_EQ(store.GetCellText(row, ListColumn::Size), statRead(i) ? number + " B" : "0 B") << i;
            ASSERT_EQ(store.GetCellText(row, ListColumn::Modified), statRead(i) ? "t" + number : "无数据") << i;
            ASSERT_EQ(store.GetCellText(row, ListColumn::Attributes), "attr" + (attributesRead(i) ? number : "0")) << i;
            ASSERT_EQ(store.GetCellText(row, ListColumn::Preview), previewOf(i)) << i;
            const std::optional<RowFacts> facts = store.Facts(row);
            ASSERT_EQ(facts->statRead, statRead(i)) << i;
            ASSERT_EQ(facts->attributesRead, attributesRead(i)) << i;
        }
    };
    for (int load = 0; load < 2; ++load) {
        const auto append = [&](std::size_t i) {
            RowFacts facts;
            if (statRead(i)) facts = {.size = std::int64_t(i), .modified = double(i), .statRead = true};
            if (attributesRead(i)) {
                facts.attributes = static_cast<std::uint32_t>(i);
                facts.attributesRead = true;
            }
            store.AppendRow("/d/", "n" + std::to_string(i), facts, shown);
        };
        for (std::size_t i = 0; i < kRows; ++i) append(i);
        for (std::size_t row = 0; row < kRows; ++row) {
            if (!previewOf(row).empty()) store.SetCellText(row, ListColumn::Preview, previewOf(row));
        }
        check("loaded");
        std::vector<std::uint32_t> order(store.RowCount());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(load)));
        store.ApplyOrder(std::move(order));
        check("shuffled");
        std::vector<std::size_t> doomed;
        for (std::size_t row = 0; row < store.RowCount(); row += 4) doomed.push_back(row);
        store.DeleteRows(doomed);
        ASSERT_EQ(store.RowCount(), kRows - doomed.size());
        check("a quarter deleted");
        // Rows added after the others hold what they are given, no more.
        for (std::size_t i = kRows; i < kRows + 10; ++i) append(i);
        check("rows added");
        store.Clear();
    }
}

TEST(RowStore, WorkerWritesWhileTheUiReads) {
    RowStore store;
    for (int i = 0; i < 2000; ++i) store.AppendRow("/f", "name" + std::to_string(i), {}, 0);
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) store.SetCellText(i, ListColumn::Preview, "预览 " + std::to_string(i));
    });
    std::size_t seen = 0;
    for (int pass = 0; pass < 20; ++pass) {
        for (int i = 0; i < 2000; i += 97)
            seen += store.GetCellText(i, ListColumn::Preview).size() + store.GetCellText(i, ListColumn::Name).size();
    }
    worker.join();
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(store.GetCellText(1999, ListColumn::Preview), "预览 1999");
}

// A block of cells read or written by identity (the texts apart or packed in one
// buffer) lands on the rows it names, also after rows left the list or the rows
// were put in another order; the listener hears once of each run of adjacent rows
// written, at their places then.
TEST(RowStore, BlocksOfCellsByIdentityFindTheirOwnRows) {
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* what;
        std::vector<std::size_t> deleted;  // places at load of the rows deleted first
        bool reversed;                     // the rows then put in reverse order
        Ranges told;
    };
    // Rows n0 to n9; the block names n2, n3, n4, n6, n7 and n9.
    const std::vector<std::size_t> named = {2, 3, 4, 6, 7, 9};
    const Case cases[] = {
        {"as loaded", {}, false, {{2, 4}, {6, 7}, {9, 9}}},
        {"rows left above, amid and after", {0, 7, 8}, false, {{1, 3}, {5, 6}}},
        {"the first row named left", {2}, false, {{2, 3}, {5, 6}, {8, 8}}},
        {"reversed", {}, true, {{7, 7}, {6, 6}, {5, 5}, {3, 3}, {2, 2}, {0, 0}}},
    };
    for (const Case& c : cases)
        for (const bool packed : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(packed ? "packed" : "apart");
            RowStore store;
            for (int i = 0; i < 10; ++i) store.AppendRow("/f/", "n" + std::to_string(i), {}, 0);
            const std::vector<RowStore::RowId> loaded = store.RowIds();
            store.DeleteRows(c.deleted);
            if (c.reversed) {
                std::vector<std::uint32_t> order(store.RowCount());
                for (std::size_t i = 0; i < order.size(); ++i)
                    order[i] = static_cast<std::uint32_t>(order.size() - 1 - i);
                store.ApplyOrder(std::move(order));
            }
            Ranges told;
            store.SetChangeListener([&](std::size_t first, std::size_t last, int column) {
                EXPECT_EQ(column, ColumnIndex(ListColumn::Preview));
                told.emplace_back(first, last);
            });
            std::vector<RowStore::RowId> ids;
            std::vector<std::string> texts;
            PackedTexts packedTexts;
            for (const std::size_t k : named) {
                ids.push_back(loaded[k]);
                texts.push_back("p" + std::to_string(k));
                packedTexts.Add(texts.back());
            }
            std::size_t hint = 2;
            if (packed) {
                store.SetCellTextsOf(ids, hint, ColumnIndex(ListColumn::Preview), packedTexts);
            } else {
                store.SetCellTextsOf(ids, hint, ColumnIndex(ListColumn::Preview), texts);
            }
            EXPECT_EQ(told, c.told);
            EXPECT_EQ(hint, c.told.back().second);

            std::vector<std::optional<std::string>> names;
            hint = 2;
            store.GetCellTextsOf(ids, hint, ColumnIndex(ListColumn::Name), names);
            ASSERT_EQ(names.size(), named.size());
            EXPECT_EQ(hint, c.told.back().second);
            for (std::size_t i = 0; i < named.size(); ++i) {
                const bool left = std::ranges::count(c.deleted, named[i]) > 0;
                EXPECT_EQ(names[i], left ? std::nullopt : std::optional("n" + std::to_string(named[i]))) << i;
            }
            // Every row holds its own preview, or none.
            for (std::size_t row = 0; row < store.RowCount(); ++row) {
                const std::string name = store.Place(row).value().name;
                const bool written = std::ranges::count(named, std::stoul(name.substr(1))) > 0;
                EXPECT_EQ(store.GetCellText(row, ListColumn::Preview), written ? "p" + name.substr(1) : "") << name;
            }
        }
}

// Preview texts written a block at a time from one packed buffer read back exactly,
// each in its own row, whether the rows held no text yet, held texts shorter or
// longer than the new ones, or left the list before the block was written; the
// rows the block does not name keep what they held.
TEST(RowStore, PackedPreviewBlocksReadBackExactly) {
    struct Case {
        const char* what;
        std::map<std::size_t, std::string> before;  // row: its preview before the block
        std::vector<std::size_t> deleted;           // rows that leave before the block
        std::map<std::size_t, std::string> block;   // row: the text the block gives it
    };
    const std::string longText(300, 'L');
    const Case cases[] = {
        {"a first preview", {}, {}, {{0, "a"}, {1, ""}, {2, "预览 c"}, {3, longText}, {9, "j"}}},
        {"a first preview over rows that left", {}, {1, 4}, {{0, "a"}, {1, "b"}, {2, "c"}, {4, "e"}, {5, "f"}}},
        {"the first row new, the next ones not",
         {{3, "a longer old text"}, {4, "ab"}, {6, "kept"}},
         {},
         {{2, "c"}, {3, "shorter"}, {4, "a text longer than before"}, {5, ""}}},
        {"the first row holding a text", {{2, "old"}, {8, "kept"}}, {}, {{2, "new text"}, {3, "d"}, {7, longText}}},
        {"only empty texts", {{1, "old"}}, {}, {{1, ""}, {2, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowStore store;
        for (int i = 0; i < 10; ++i) store.AppendRow("/f/", "n" + std::to_string(i), {}, 0);
        const std::vector<RowStore::RowId> loaded = store.RowIds();
        for (const auto& [row, text] : c.before) store.SetCellText(row, ListColumn::Preview, text);
        std::vector<std::size_t> deleted = c.deleted;
        store.DeleteRows(deleted);
        std::vector<RowStore::RowId> ids;
        PackedTexts texts;
        for (const auto& [row, text] : c.block) {
            ids.push_back(loaded[row]);
            texts.Add(text);
        }
        std::size_t hint = 0;
        store.SetCellTextsOf(ids, hint, ColumnIndex(ListColumn::Preview), texts);

        std::vector<std::uint32_t> all(store.RowCount());
        for (std::size_t row = 0; row < all.size(); ++row) all[row] = static_cast<std::uint32_t>(row);
        std::vector<std::string> visited(all.size());
        store.VisitCellTexts(all, ColumnIndex(ListColumn::Preview),
                             [&](std::size_t i, std::string_view text) { visited[i] = std::string(text); });
        ASSERT_EQ(store.RowCount(), 10 - c.deleted.size());
        for (std::size_t row = 0; row < store.RowCount(); ++row) {
            const std::string name = store.Place(row).value().name;
            const std::size_t loadedAt = std::stoul(name.substr(1));
            std::string expected;
            if (const auto given = c.block.find(loadedAt); given != c.block.end()) {
                expected = given->second;
            } else if (const auto held = c.before.find(loadedAt); held != c.before.end()) {
                expected = held->second;
            }
            EXPECT_EQ(store.GetCellText(row, ListColumn::Preview), expected) << name;
            EXPECT_EQ(visited[row], expected) << name;
            EXPECT_EQ(JoinedRow(store, row), name + expected + "/f/") << name;
        }
    }
}

// A reader that read names or places ahead must read again after a row left or a
// row's name or folder changed; nothing else needs it.
TEST(RowStore, PlaceChangesGrowWhenRowsLeaveOrNamesOrFoldersChange) {
    const struct {
        const char* what;
        std::function<void(RowStore&)> change;
        bool grows;
    } cases[] = {
        {"a row deleted", [](RowStore& s) { s.DeleteRow(1); }, true},
        {"the list emptied", [](RowStore& s) { s.Clear(); }, true},
        {"a name set", [](RowStore& s) { s.SetCellText(0, ListColumn::Name, "b"); }, true},
        {"a name set by identity",
         [](RowStore& s) {
             std::size_t hint = 0;
             s.SetCellTextOf(s.IdOf(1), hint, ColumnIndex(ListColumn::Name), "c");
         },
         true},
        {"a preview set", [](RowStore& s) { s.SetCellText(0, ListColumn::Preview, "p"); }, false},
        {"a folder set", [](RowStore& s) { s.SetCellText(0, ListColumn::Folder, "/g/"); }, true},
        {"a row appended", [](RowStore& s) { s.AppendRow("/f/", "z", {}, 0); }, false},
        {"the rows reordered",
         [](RowStore& s) {
             s.ApplyOrder({1, 0});
         },
         false},
        {"a folder moved", [](RowStore& s) { s.FollowFolderMove("/f", "/h"); }, true},
        {"another folder moved", [](RowStore& s) { s.FollowFolderMove("/g", "/h"); }, false},
    };
    for (const auto& c : cases) {
        RowStore store;
        store.AppendRow("/f/", "a", {}, 0);
        store.AppendRow("/f/", "b", {}, 0);
        const std::uint64_t before = store.PlaceChanges();
        c.change(store);
        EXPECT_EQ(store.PlaceChanges() != before, c.grows) << c.what;
    }
}

TEST(RowStore, RowsInAndBelowAMovedFolderFollowItAndNoOthers) {
    RowStore store;
    store.AppendRow("/t/", "a", RowFacts{.isFolder = true}, 0);
    store.AppendRow("/t/a/", "x", {}, 0);
    store.AppendRow("/t/a/b/", "y", {}, 0);
    store.AppendRow("/t/ab/", "z", {}, 0);     // shares the first letters only
    store.AppendRow("/t/", "w", {}, 0);        // the folder above
    store.AppendRow("/t/c/a/", "v", {}, 0);    // another folder of the same name
    store.AppendRow("/t/A/", "stale", {}, 0);  // a row left over where the folder goes
    std::vector<std::pair<std::size_t, int>> told;
    store.SetChangeListener([&](std::size_t first, std::size_t, int column) { told.emplace_back(first, column); });

    store.FollowFolderMove("/t/a", "/t/A");
    const std::vector<std::string> folders = {"/t/", "/t/A/", "/t/A/b/", "/t/ab/", "/t/", "/t/c/a/", "/t/A/"};
    for (std::size_t row = 0; row < folders.size(); ++row)
        EXPECT_EQ(store.Place(row).value().folder, folders[row]) << row;
    EXPECT_EQ(told, (std::vector<std::pair<std::size_t, int>>{{RowStore::kEveryRow, ColumnIndex(ListColumn::Folder)}}));

    // Both folders now named /t/A/ move on together; a new row there joins them.
    store.FollowFolderMove("/t/A/", "/u/B/");
    EXPECT_EQ(store.FullPath(1), "/u/B/x");
    EXPECT_EQ(store.FullPath(2), "/u/B/b/y");
    EXPECT_EQ(store.FullPath(6), "/u/B/stale");
    store.AppendRow("/u/B/", "new", {}, 0);
    store.FollowFolderMove("/u/B", "/v");
    EXPECT_EQ(store.FullPath(7), "/v/new");
    EXPECT_EQ(store.FullPath(6), "/v/stale");
    // Nothing below the path: nothing changes, nobody is told.
    told.clear();
    store.FollowFolderMove("/nowhere", "/else");
    EXPECT_TRUE(told.empty());
}

// A run reads the place of row after row through one KeptRowPlace: whatever
// changed in between, each answer is the name and folder the row has now, as
// Name() and Folder() say.
TEST(RowStore, AKeptPlaceOfARowIsNeverStale) {
    struct Case {
        const char* what;
        std::function<void(RowStore&)> change;
    } cases[] = {
        {"nothing", [](RowStore&) {}},
        {"the folder moved", [](RowStore& s) { s.FollowFolderMove("/f", "/moved"); }},
        {"a parent folder moved", [](RowStore& s) { s.FollowFolderMove("/", "/root/"); }},
        {"the row set into another folder", [](RowStore& s) { s.SetCellText(0, ListColumn::Folder, "/g/"); }},
        // The folders are numbered afresh: the first one now has another text.
        {"the list loaded again",
         [](RowStore& s) {
             s.Clear();
             s.AppendRow("/other/", "a", {}, 0);
         }},
    };
    for (const Case& c : cases) {
        RowStore store;
        store.AppendRow("/f/", "a", {}, 0);
        store.AppendRow("/f/", "d", RowFacts{.isFolder = true}, 0);
        KeptRowPlace kept;
        std::size_t hint = 0;
        ASSERT_TRUE(store.ReadPlaceOf(store.IdOf(0), hint, kept)) << c.what;
        EXPECT_EQ(kept.folder, "/f/") << c.what;
        EXPECT_FALSE(kept.isFolder) << c.what;
        c.change(store);
        hint = 0;
        ASSERT_TRUE(store.ReadPlaceOf(store.IdOf(0), hint, kept)) << c.what;
        EXPECT_EQ(kept.folder, store.Place(0).value().folder) << c.what;
        EXPECT_EQ(kept.name, store.Place(0).value().name) << c.what;
        if (store.RowCount() > 1) {
            hint = 1;
            ASSERT_TRUE(store.ReadPlaceOf(store.IdOf(1), hint, kept)) << c.what;
            EXPECT_EQ(kept.folder, store.Place(1).value().folder) << c.what;
            EXPECT_EQ(kept.name, "d") << c.what;
            EXPECT_TRUE(kept.isFolder) << c.what;
        }
    }
    // A row that has left the list has no folder.
    RowStore store;
    store.AppendRow("/f/", "a", {}, 0);
    const RowStore::RowId id = store.IdOf(0);
    store.DeleteRow(0);
    KeptRowPlace kept;
    std::size_t hint = 0;
    EXPECT_FALSE(store.ReadPlaceOf(id, hint, kept));
}

}  // namespace
}  // namespace varnel
