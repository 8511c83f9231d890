// Rename tasks on names a file system allows but a program easily mishandles: bytes
// that are not UTF-8, line breaks and tabs, a backslash, a leading "-", spaces and
// dots at the ends, a name of 255 bytes, a meta-variable in the name. Each task runs
// through the dispatcher: preview touches nothing, execute renames in place or
// fails the row with its reason (never a path elsewhere, never U+FFFD on disk), and
// undo brings back the tree as it was.
#include <climits>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "naming/common_name.h"
#include "naming/convert_name.h"
#include "naming/delete_insert_name.h"
#include "naming/pinyin_name.h"
#include "naming/replace_name.h"
#include "renames/char_rename_runners.h"
#include "renames/rename_task.h"
#include "renames/rename_task_numbers.h"
#include "renames/text_rename_runners.h"
#include "support/rename_round_trip.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

const std::string kLongest = std::string(251, 'x') + ".txt";  // 255 bytes

const std::vector<std::string> kHostileNames = {
    "a\xFF\xFE.txt", "line\nbreak.txt", "tab\there.txt", "back\\slash.txt", "-rf",
    " spaced.txt ",  "dots.txt..",      kLongest,        "#主名.txt",
};

constexpr const char* kTooLong = "名称长于 255 字节";
constexpr const char* kControl = "名称含有控制字符";
constexpr const char* kDots = "名称不能是“.”或“..”";

struct HostileNames : testing::RenameRoundTrip {
    HostileNames() {
        tasks.RegisterRunner<CommonRenameParams>(kTaskCommonRename, RunCommonRenameTask);
        tasks.RegisterRunner<ReplaceParams>(kTaskReplace, RunReplaceTask);
        tasks.RegisterRunner<RegexReplaceParams>(kTaskRegexRename, RunRegexReplaceTask);
        tasks.RegisterRunner<DeleteParams>(kTaskDelete, RunDeleteTextTask);
        tasks.RegisterRunner<ConvertOptions>(kTaskConvert, RunConvertTask);
        tasks.RegisterRunner<InsertParams>(kTaskInsert, RunInsertTextTask);
        tasks.RegisterRunner<PinyinParams>(kTaskPinyinCase, RunPinyinTask);
    }
};

// What a row comes to: its new name, or the reason it fails.
struct Outcome {
    std::string name;
    const char* reason = nullptr;
};
Outcome Named(std::string name) { return {std::move(name), nullptr}; }
Outcome Fails(const char* reason) { return {{}, reason}; }

struct TaskCase {
    const char* label;
    int task;
    TaskParameters parameters;
    std::vector<Outcome> outcomes;  // one per name of kHostileNames
};

InsertParams InsertAtStart(std::string text) {
    InsertParams p;
    p.text = std::move(text);
    return p;
}

RegexReplaceParams RegexReplace(std::string expression, std::string replacement) {
    RegexReplaceParams p;
    p.expression = std::move(expression);
    p.replacement = std::move(replacement);
    return p;
}

ConvertOptions Letters(LetterConversion letters) {
    ConvertOptions o;
    o.letters = letters;
    return o;
}

std::vector<TaskCase> Cases() {
    ReplaceParams replace;
    replace.findText = "t";
    replace.replacement = "/..";
    DeleteParams deleteSecond;  // the one character right of position 1
    deleteSecond.keyOrPosition = "1";
    deleteSecond.deleteLeft = false;
    deleteSecond.count = 1;
    CommonRenameParams common;
    common.type = CommonMainNameType::NumberOldMain;
    PinyinParams pinyin;
    pinyin.separator = "-";
    const std::string wide = "\xEF\xBC\x8F..";     // "/.." in its full-width form
    const std::string backslash = "\xEF\xBC\xBC";  // as every rename writes "\\" in a name
    return {
        {"insert at the start",
         kTaskInsert,
         TaskParameters::Of(InsertAtStart("+")),
         {Named("+a\xFF\xFE.txt"), Fails(kControl), Fails(kControl), Named("+back" + backslash + "slash.txt"),
          Named("+-rf"), Named("+ spaced.txt "), Named("+dots.txt.."), Fails(kTooLong), Named("+#主名.txt")}},
        {"letters to upper case",
         kTaskConvert,
         TaskParameters::Of(Letters(LetterConversion::Upper)),
         {Named("A\xFF\xFE.TXT"), Fails(kControl), Fails(kControl), Named("BACK" + backslash + "SLASH.TXT"),
          Named("-RF"), Named(" SPACED.TXT "), Named("DOTS.TXT.."), Named(std::string(251, 'X') + ".TXT"),
          Named("#主名.TXT")}},
        {"a replacement holding a folder part",
         kTaskReplace,
         TaskParameters::Of(replace),
         {Named("a\xFF\xFE." + wide + "x" + wide), Fails(kControl), Fails(kControl),
          Named("back" + backslash + "slash." + wide + "x" + wide), Named("-rf"),
          Named(" spaced." + wide + "x" + wide + " "), Named("do" + wide + "s." + wide + "x" + wide + ".."),
          Fails(kTooLong), Named("#主名." + wide + "x" + wide)}},
        {"a whole name replaced by ..",
         kTaskRegexRename,
         TaskParameters::Of(RegexReplace("^.*$", "..")),
         // "." matches no byte that is not UTF-8: that name stays. "^" and "$" match
         // at a line break too, so only the first line of the next one is replaced.
         {Named("a\xFF\xFE.txt"), Fails(kControl), Fails(kDots), Fails(kDots), Fails(kDots), Fails(kDots), Fails(kDots),
          Fails(kDots), Fails(kDots)}},
        {"group references around the name",
         kTaskRegexRename,
         TaskParameters::Of(RegexReplace("^(.)(.*)$", "$2$1")),
         {Named("a\xFF\xFE.txt"), Fails(kControl), Fails(kControl), Named("ack" + backslash + "slash.txtb"),
          Named("rf-"), Named("spaced.txt  "), Named("ots.txt..d"), Named(std::string(250, 'x') + ".txtx"),
          Named("主名.txt#")}},
        {"the second character deleted",
         kTaskDelete,
         TaskParameters::Of(deleteSecond),
         {Named("a\xFE.txt"), Fails(kControl), Fails(kControl), Named("bck" + backslash + "slash.txt"), Named("-f"),
          Named(" paced.txt "), Named("dts.txt.."), Named(std::string(250, 'x') + ".txt"), Named("#名.txt")}},
        {"numbered",
         kTaskCommonRename,
         TaskParameters::Of(common),
         {Named("a\xFF\xFE"
                "001.txt"),
          Fails(kControl), Fails(kControl), Named("back" + backslash + "slash004.txt"), Named("-rf005"),
          Named(" spaced006.txt "), Named("dots.txt.007"), Fails(kTooLong), Named("#主名009.txt")}},
        {"pinyin",
         kTaskPinyinCase,
         TaskParameters::Of(pinyin),
         {Named("a\xFF\xFE.txt"), Named("line\nbreak.txt"), Named("tab\there.txt"),
          Named("back" + backslash + "slash.txt"), Named("-rf"), Named(" spaced.txt "), Named("dots.txt.."),
          Named(kLongest), Named("#zhu-ming.txt")}},
    };
}

TEST_F(HostileNames, RenamesStayInTheFolderKeepTheBytesAndUndoWhole) {
    for (const TaskCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.Path());
        fs::create_directories(work);
        store.Clear();
        Prepare(kHostileNames);
        ASSERT_EQ(c.outcomes.size(), kHostileNames.size());
        testing::CopyTreeAside(work, dir / "before");

        Run(c.task, c.parameters, false);
        testing::ExpectSameTree(dir / "before", work);
        for (std::size_t row = 0; row < c.outcomes.size(); ++row) {
            const Outcome& outcome = c.outcomes[row];
            const std::string preview = store.GetCellText(row, ListColumn::Preview);
            if (outcome.reason != nullptr) {
                EXPECT_EQ(preview, FailedStatus(outcome.reason)) << "row " << row;
            } else {
                EXPECT_EQ(preview, outcome.name) << "row " << row;
            }
        }

        Run(c.task, c.parameters, true);
        std::set<std::string> expected;
        std::size_t failures = 0;
        bool renamed = false;
        for (std::size_t row = 0; row < c.outcomes.size(); ++row) {
            const Outcome& outcome = c.outcomes[row];
            const std::string name = store.GetCellText(row, ListColumn::Name);
            if (outcome.reason != nullptr) {
                ++failures;
                EXPECT_EQ(name, kHostileNames[row]) << "row " << row;
                EXPECT_EQ(store.GetCellText(row, ListColumn::Preview), FailedStatus(outcome.reason)) << "row " << row;
            } else {
                EXPECT_EQ(name, outcome.name) << "row " << row;
                renamed = renamed || name != kHostileNames[row];
            }
            expected.insert(name);
        }
        EXPECT_EQ(dispatcher.LastFailures().size(), failures);
        std::set<std::string> onDisk;
        for (const auto& entry : fs::directory_iterator(work)) onDisk.insert(entry.path().filename().string());
        EXPECT_EQ(onDisk, expected);
        std::set<std::string> top;
        for (const auto& entry : fs::directory_iterator(dir.Path())) top.insert(entry.path().filename().string());
        EXPECT_EQ(top, (std::set<std::string>{"work", "before"}));
        if (renamed) {
            UndoAndCompare();
        } else {
            EXPECT_TRUE(history.empty());
            testing::ExpectSameTree(dir / "before", work);
        }
    }
}

// A folder whose path is longer than PATH_MAX, made one level at a time.
std::string MakeDeepFolder(const std::string& root) {
    const std::string level(200, 'd');
    std::string path = root;
    int fd = ::open(root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && path.size() <= PATH_MAX + 200) {
        if (::mkdirat(fd, level.c_str(), 0755) != 0) break;
        const int next = ::openat(fd, level.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + level;
    }
    if (fd >= 0) {
        const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file >= 0) ::close(file);
        ::close(fd);
    }
    return path;
}

// A file in a folder whose path is longer than PATH_MAX: the preview shows the new
// name, the execute run fails the row with the system's reason and changes nothing.
TEST_F(HostileNames, APathLongerThanPathMaxFailsTheRowWithItsReason) {
    const std::string deep = MakeDeepFolder(work);
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));
    store.AppendRow(deep + "/", "deep.txt", {}, 0);
    const TaskParameters parameters = TaskParameters::Of(InsertAtStart("+"));
    Run(kTaskInsert, parameters, false);
    EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "+deep.txt");
    Run(kTaskInsert, parameters, true);
    EXPECT_EQ(store.GetCellText(0, ListColumn::Name), "deep.txt");
    EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), FailedStatus(SystemErrorReason(ENAMETOOLONG)));
    ASSERT_EQ(dispatcher.LastFailures().size(), 1u);
    EXPECT_EQ(dispatcher.LastFailures()[0], deep + "/deep.txt");
    EXPECT_TRUE(history.empty());
    // std::filesystem cannot remove a tree this deep; rm walks it by descriptors.
    EXPECT_EQ(std::system(("rm -rf '" + work + "'").c_str()), 0);
}

}  // namespace
}  // namespace varnel
