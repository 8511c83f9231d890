/*
 * Tests how rows of a RowStore become text: column references in free-column lines, starter
 * scripts for xdg-open, path lists and copy texts. Path lists are written with WriteExportFile and
 * read back through ListLoad's import, so each name must survive both ways byte for byte.
 * FaultyPosix makes one system call fail at a time, to check that a failed write leaves no new
 * file and keeps an old one.
 */
#include "listcommands/list_export.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filelist/list_load.h"
#include "filetasks/shortcut_file.h"
#include "jobs/run_control.h"
#include "support/faulty_posix.h"
#include "support/temp_dir.h"
#include "utilities/codec.h"
#include "utilities/file_uri.h"

namespace varnel {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(ListExport, ColumnReferencesInOnePass) {
    RowStore rows;
    rows.AppendRow("/d/", "#2.txt", {}, 0);
    rows.SetCellText(0, 1, "P#1");
    struct Case {
        const char* expression;
        int columns;
        const char* line;
    };
    // Column 1 is the name, column 2 the cell set above at cell index 1, and column 9 the folder.
    // A reference takes the longest number that names an existing column, so with 9 columns "#10"
    // reads as "#1" then "0". In the last case "#0", a lone "#" and "#x" stay literal, and "##1"
    // keeps one "#" before the name.
    const Case cases[] = {
        {"#9#1", 9, "/d/#2.txt"},
        {"#10", 9, "#2.txt0"},       // no column 10: "#1" then "0"
        {"#10", 10, ""},             // column 10 exists (and is empty)
        {"#1|#2", 9, "#2.txt|P#1"},  // cells put in are never read again
        {"plain", 9, "plain"},
        {"#0 # #x ##1", 9, "#0 # #x ##2.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandColumnReferences(c.expression, rows, 0, c.columns), c.line) << c.expression;
    }
    ExportOptions options;
    options.freeColumns = true;
    // With freeColumns on and the expression left at its default, the line is the row's full path.
    EXPECT_EQ(BuildExportLine(rows, 0, options), rows.FullPath(0));
    options.starterScript = true;  // a starter ignores the expression
    options.expression = "#1";
    EXPECT_EQ(BuildExportLine(rows, 0, options), "xdg-open '/d/#2.txt'");
}

TEST(ListExport, StarterScriptQuotesEveryName) {
    TempDir dir;
    const std::vector<std::string> names = {"it's a b.txt", "$(touch pwned)", "new\nline", "plain"};
    RowStore rows;
    for (const std::string& name : names) rows.AppendRow(dir.Path(), name, {}, 0);
    ExportOptions options;
    options.starterScript = true;
    // Each name would break an unquoted shell line: a quote, a command substitution and a line
    // break.
    const ExportText text = BuildExportText(rows, {0, 1, 2, 3}, options);
    EXPECT_EQ(text.skipped, 0u);
    ASSERT_TRUE(WriteExportFile(dir / "start.sh", text.text, true));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "start.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // sh -n parses the script without running it, so this checks only that the quoting leaves
    // valid shell syntax.
    EXPECT_EQ(std::system(("sh -n '" + dir / "start.sh" + "'").c_str()), 0);

    // Run it with an xdg-open that records its arguments: each path arrives whole.
    fs::create_directory(dir / "bin");
    // The fake xdg-open appends its argument count and first argument, each ended by a NUL byte,
    // so a path passed as one whole argument shows as "1", NUL, path, NUL.
    dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$1\" >> \"$RECORD\"\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    // Putting bin first on PATH makes the script find the fake instead of any other xdg-open.
    const std::string command =
        "cd '" + dir.Path() + "' && PATH='" + dir / "bin" + "':$PATH RECORD='" + dir / "record" + "' sh ./start.sh";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected;
    for (const std::string& name : names) expected += std::string("1") + '\0' + dir / name + '\0';
    EXPECT_EQ(dir.Read("record"), expected);
    // Had the shell run the command substitution in the second name, this file would exist.
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    // Relative paths start from "./", so no tool reads them as options.
    EXPECT_EQ(FormatStarterLine("-n"), "xdg-open './-n'");
    EXPECT_EQ(FormatStarterLine("--help x"), "xdg-open './--help x'");
    EXPECT_EQ(FormatStarterLine(""), "xdg-open '.'");
    EXPECT_EQ(StarterScriptHeader(false), kStarterScriptHeader);
    EXPECT_EQ(StarterScriptHeader(true), std::string(kStarterScriptHeader) + std::string(kStarterScriptToMountRoot));
}

// The rows an import of the list text gives, and what it could not list.
struct Imported {
    std::vector<std::string> paths;
    std::vector<LoadFailure> failures;
};
// Loads the list text into a fresh RowStore the way an import does; the RunControl must grant a
// ListLoad task first, which is why TryBegin is checked.
Imported ImportList(std::string_view listText) {
    RowStore store;
    RunControl control;
    EXPECT_TRUE(control.TryBegin(TaskKind::ListLoad));
    ListLoad load(store, {}, control);
    EXPECT_TRUE(load.ImportPathList(SplitPathListLines(listText)));
    Imported imported;
    for (std::size_t row = 0; row < store.RowCount(); ++row) imported.paths.push_back(store.FullPath(row));
    imported.failures = load.TakeReport().failures;
    return imported;
}

TEST(ListExport, ExportedPathListImportsTheSameRowsByteForByte) {
    TempDir dir;
    // Each name is one a line-per-path list could lose or change: bytes that are not UTF-8, line
    // ends, blanks at either end, a name shaped like an escape, and one shaped like an option.
    const std::vector<std::string> names = {
        "中文名.txt",            // UTF-8
        "\xD6\xD0\xCE\xC4.txt",  // GBK bytes on disk
        "caf\xE9.txt",           // not UTF-8 in any way
        "two\nlines.txt",        // a line break
        "ends in cr\r",          // a carriage return where a line end would be
        " spaced \t",            // blanks kept
        "file:%41",              // looks like the escape form
        "-n",
    };
    RowStore rows;
    std::vector<std::size_t> all;
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        dir.Write(name, "x");
        all.push_back(rows.RowCount());
        rows.AppendRow(dir.Path(), name, {}, 0);
        expected.push_back(dir / name);
    }
    const ExportText text = BuildExportText(rows, all, {});
    EXPECT_EQ(text.skipped, 0u);
    ASSERT_TRUE(WriteExportFile(dir / "list.txt", text.text, false));
    const Imported back = ImportList(dir.Read("list.txt"));
    EXPECT_EQ(back.paths, expected);
    EXPECT_TRUE(back.failures.empty());
}

TEST(ListExport, OlderGbkListsImportAndLinesNamingNothingAreReported) {
    TempDir dir;
    dir.Write("中文名.txt", "x");
    dir.Write("plain.txt", "x");
    const auto gbkName = EncodeToCodec("中文名.txt", kCodecGbk);
    ASSERT_TRUE(gbkName);
    const std::string gbkPath = dir / *gbkName;
    // The list mixes CRLF and LF line ends, a GBK spelling of a file stored under its UTF-8 name,
    // an empty line, a missing file and a line that is no path; its three leading bytes must not
    // end up in the first path.
    const std::string list =
        "\xEF\xBB\xBF" + dir / "plain.txt\r\n" + gbkPath + "\r\n\r\n" + dir / "gone.txt\r\n" + "not a path\n";
    const Imported back = ImportList(list);
    // No file is spelled with the GBK bytes yet, so that line finds the file under its UTF-8 name.
    EXPECT_EQ(back.paths, (std::vector<std::string>{dir / "plain.txt", dir / "中文名.txt"}));
    ASSERT_EQ(back.failures.size(), 2u);  // the empty line is no entry
    EXPECT_EQ(back.failures[0].path, dir / "gone.txt");
    EXPECT_EQ(back.failures[0].error, ENOENT);
    EXPECT_EQ(back.failures[1].path, "not a path");

    // A file really spelled with the GBK bytes is the one its line names.
    dir.Write(*gbkName, "y");
    // Now that a file spelled with those bytes exists, the line names it rather than the UTF-8
    // file.
    EXPECT_EQ(ImportList(gbkPath + "\n").paths, std::vector<std::string>{gbkPath});
}

TEST(ListExport, LinesAndFailures) {
    TempDir dir;
    RowStore rows;
    rows.AppendRow(dir.Path(), "a.txt", {}, 0);
    rows.AppendRow(dir.Path(), "two\nlines", {}, 0);
    rows.AppendRow(dir.Path(), "b.txt", {}, 0);
    // A path line never breaks: the name with a line break goes as its file URI.
    ExportText text = BuildExportText(rows, {0, 1, 2}, {});
    EXPECT_EQ(text.text, dir / "a.txt\n" + FileUriOfPath(dir / "two\nlines") + "\n" + dir / "b.txt\n");
    EXPECT_TRUE(FileUriOfPath(dir / "two\nlines").ends_with("/two%0Alines"));
    EXPECT_EQ(text.skipped, 0u);
    // A free-column line that would break is left out and counted.
    ExportOptions columns;
    columns.freeColumns = true;
    columns.expression = "[#1]";
    // Only row 1, whose name holds a line break, would make "[#1]" span two lines.
    EXPECT_EQ(BuildExportText(rows, {0, 1, 2}, columns).skipped, 1u);
    text = BuildExportText(rows, {0, 2}, {});
    EXPECT_EQ(BuildExportText(rows, {}, {}).text, "");  // nothing selected: an empty file

    // A failed write or close returns no value and leaves no file under the target name.
    for (auto call : {testing::FaultyPosix::Call::Write, testing::FaultyPosix::Call::Close}) {
        testing::FaultyPosix os;
        os.Fail(call, ENOSPC);
        EXPECT_FALSE(WriteExportFile(dir / "out.txt", text.text, false, os).has_value());
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
    }
    dir.Write("out.txt", "old");
    testing::FaultyPosix os;
    os.Fail(testing::FaultyPosix::Call::Fsync, EIO);
    // When fsync fails, the file already there keeps its old bytes; the new text does not replace
    // it.
    EXPECT_FALSE(WriteExportFile(dir / "out.txt", text.text, false, os).has_value());
    EXPECT_EQ(dir.Read("out.txt"), "old");
}

TEST(ListExport, CopyKinds) {
    TempDir dir;
    dir.Write("page.html", "<html><title>标题</title></html>");
    dir.Write("site.url", "[InternetShortcut]\nURL=https://example.org/\n");
    ASSERT_TRUE(CreateLnkShortcut(dir / "go.lnk", "/usr/bin"));
    RowStore rows;
    for (const char* name : {"page.html", "site.url", "go.lnk"}) rows.AppendRow(dir.Path(), name, {}, 0);
    rows.SetCellText(0, 1, "preview");
    EXPECT_EQ(BuildCopyText(rows, {0, 1}, kCopyFullPath), dir / "page.html\n" + dir / "site.url");
    EXPECT_EQ(BuildCopyText(rows, {0}, 2), "preview");
    // Kinds 2 and 9 pick columns as column references do: 2 gives the cell text, 9 the folder with
    // its trailing slash.
    EXPECT_EQ(BuildCopyText(rows, {0}, 9), dir.Path() + "/");
    EXPECT_EQ(BuildCopyText(rows, {2}, kCopyShortcutTarget), "/usr/bin");
    EXPECT_EQ(BuildCopyText(rows, {1}, kCopyInternetLink), "https://example.org/");
    EXPECT_EQ(BuildCopyText(rows, {0}, kCopyPageTitle), "标题");
    // Rows without a text of that kind leave no blank lines before the first text.
    EXPECT_EQ(BuildCopyText(rows, {0, 1, 2}, kCopyShortcutTarget), "/usr/bin");
    EXPECT_EQ(BuildCopyText(rows, {}, kCopyFullPath), "");
    EXPECT_TRUE(BuildCopyText(rows, {0}, kCopyAllColumns).starts_with("page.html,preview,"));
    // The kinds read from the files give the same text from the paths alone.
    const std::vector<std::string> paths = {dir / "page.html", dir / "site.url", dir / "go.lnk"};
    for (const int kind : {kCopyShortcutTarget, kCopyInternetLink, kCopyPageTitle}) {
        EXPECT_TRUE(CopyKindReadsFile(kind));
        EXPECT_EQ(BuildCopyTextOfFiles(paths, kind), BuildCopyText(rows, {0, 1, 2}, kind)) << kind;
    }
    for (const int kind : {kCopyFullPath, kCopyAllColumns, 1, 9}) EXPECT_FALSE(CopyKindReadsFile(kind)) << kind;
}

TEST(ListExport, PathListLinesAndMountRelativePaths) {
    // Lines end at LF or CRLF, empty lines are dropped, and blanks at either end of a line are
    // kept.
    EXPECT_EQ(SplitPathListLines("/a\r\n/b\n\n /c \n"), (std::vector<std::string>{"/a", "/b", " /c "}));
    EXPECT_EQ(SplitPathListLines(""), std::vector<std::string>{});
    // /proc is its own mount point, so the relative path drops the leading /proc/.
    EXPECT_EQ(PathRelativeToMountPoint("/proc/self/status"), "self/status");
    TempDir dir;
    const std::string relative = PathRelativeToMountPoint(dir.Path());
    EXPECT_FALSE(relative.starts_with('/'));
    EXPECT_TRUE(dir.Path().ends_with(relative));
}

}  // namespace
}  // namespace varnel
