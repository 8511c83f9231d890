/*
 * Checks the folder navigation history, kept as a path list with a one-based index, including
 * steps back and forward that pass over folders an existence predicate rejects. It also checks the
 * parent folder chosen for the up button and the text form of the task box group expansion states.
 */
#include "frame/folder_history.h"

#include <set>

#include <gtest/gtest.h>

#include "frame/task_box_expansion.h"

namespace varnel {
namespace {

// Every folder counts as present, so no step skips anything.
const auto kEverythingExists = [](const std::string&) { return true; };

TEST(FolderHistory, BackTwiceThenANewLoadAppendsAndLeavesNoForward) {
    std::vector<std::string> paths;
    // The index is one-based. Back is offered while it is above 1 and forward while it is below
    // the list size, so an empty list offers neither.
    int index = 1;  // as after start-up
    EXPECT_FALSE(HistoryAvailability(paths, index).back);
    EXPECT_FALSE(HistoryAvailability(paths, index).forward);

    for (const char* folder : {"/a", "/b", "/c"}) PushNavigationHistory(paths, index, folder);
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(HistoryAvailability(paths, index).back);
    EXPECT_FALSE(HistoryAvailability(paths, index).forward);

    // Each step moves the index and returns the folder there: from 3, back gives /b at 2, then /a
    // at 1.
    EXPECT_EQ(NavigateHistory(paths, index, false, kEverythingExists).folder, "/b");
    EXPECT_EQ(NavigateHistory(paths, index, false, kEverythingExists).folder, "/a");
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(HistoryAvailability(paths, index).back);
    EXPECT_TRUE(HistoryAvailability(paths, index).forward);

    // The new folder is appended after /c, keeping /b and /c, and the index moves to the new size,
    // 4, so nothing lies forward.
    PushNavigationHistory(paths, index, "/d");
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(HistoryAvailability(paths, index).forward);
    EXPECT_TRUE(HistoryAvailability(paths, index).back);
}

TEST(FolderHistory, AStepOutOfRangeDoesNothing) {
    std::vector<std::string> paths = {"/a", "/b"};
    int index = 2;
    // At either end, or on an empty list, the step has no folder and the index stays.
    EXPECT_FALSE(NavigateHistory(paths, index, true, kEverythingExists).folder);
    EXPECT_EQ(index, 2);
    index = 1;
    EXPECT_FALSE(NavigateHistory(paths, index, false, kEverythingExists).folder);
    EXPECT_EQ(index, 1);
    std::vector<std::string> none;
    index = 1;
    EXPECT_FALSE(NavigateHistory(none, index, false, kEverythingExists).folder);
    EXPECT_FALSE(NavigateHistory(none, index, true, kEverythingExists).folder);
    EXPECT_EQ(index, 1);
}

TEST(FolderHistory, StepsOverFoldersThatAreGone) {
    const std::set<std::string> gone = {"/b", "/c"};
    const auto exists = [&](const std::string& folder) { return !gone.contains(folder); };
    std::vector<std::string> paths = {"/a", "/b", "/c", "/d"};
    int index = 4;
    // From 4, back passes /c and /b, reports them in the order met, and lands on /a at index 1.
    HistoryStep step = NavigateHistory(paths, index, false, exists);
    EXPECT_EQ(step.folder, "/a");
    EXPECT_EQ(step.skipped, (std::vector<std::string>{"/c", "/b"}));
    EXPECT_EQ(index, 1);

    // Nothing left in that direction: the place stays, the missing ones are told.
    paths = {"/a", "/b"};
    index = 1;
    step = NavigateHistory(paths, index, true, exists);
    EXPECT_FALSE(step.folder);
    EXPECT_EQ(step.skipped, (std::vector<std::string>{"/b"}));
    EXPECT_EQ(index, 1);
}

TEST(FolderHistory, ParentFolderForTheUpButton) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/home/user/docs", "/home/user"}, {"/home/", "/"}, {"/home", "/"}, {"/", std::nullopt}, {"", std::nullopt},
        {"relative/x", std::nullopt},
    };
    // A trailing slash is dropped before taking the parent, and the root, an empty string and a
    // relative path have none.
    for (const auto& [folder, parent] : cases) EXPECT_EQ(ParentFolderOf(folder), parent) << folder;
}

TEST(TaskBoxExpansion, WritesAndReadsTheGroupStates) {
    // Each group is written as index,state with 1 or 0, and the groups are joined by semicolons.
    EXPECT_EQ(FormatTaskBoxExpansion({{0, true}, {5, false}, {12, true}}), "0,1;5,0;12,1");
    EXPECT_EQ(FormatTaskBoxExpansion({}), "");
    EXPECT_EQ(ParseTaskBoxExpansion("0,1;5,0;12,1"),
              (std::vector<std::pair<int, bool>>{{0, true}, {5, false}, {12, true}}));
    // A part without a state collapses; anything but "1" collapses; junk is skipped.
    EXPECT_EQ(ParseTaskBoxExpansion("3;4,true;x,1;;7,1"),
              (std::vector<std::pair<int, bool>>{{3, false}, {4, false}, {7, true}}));
}

}  // namespace
}  // namespace varnel
