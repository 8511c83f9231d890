#include "runs/run_dispatcher.h"

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filelist/changed_rows.h"
#include "renames/rename_task_numbers.h"
#include "support/dispatched_run.h"
#include "support/gate.h"
#include "support/notice_recorder.h"
#include "support/undo_kinds.h"

namespace varnel {
namespace {

using testing::Gate;

constexpr int kTask = kTaskCommonRename;

// The window's side of the dispatcher, with the test thread as the UI thread; it
// also notes what the dispatcher asked and told.
struct FakeHost : testing::PumpingRunHost {
    std::optional<RunRequest> CollectRunRequest(RunMode) override {
        ++collected;
        RunRequest request;
        request.task = kTask;
        request.settings = settings;
        request.parameters = TaskParameters::Of(parameter);
        return request;
    }
    bool AutoPreviewEnabled() const override { return autoPreview; }
    bool PanelLoading() const override { return loading; }
    void RunStarted(RunMode, std::size_t rowCount) override { startedRows.push_back(rowCount); }
    void ShowRunStatus(const std::string& text) override { statuses.push_back(text); }

    int parameter = 0;
    bool autoPreview = true;
    bool loading = false;
    int collected = 0;
    std::vector<std::size_t> startedRows;
    std::vector<std::string> statuses;
};

struct DispatcherFixture : ::testing::Test, testing::BasicDispatchedRun<FakeHost> {
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) store.AppendRow("/data/", "f" + std::to_string(i), {}, 0);
    }
    // A runner that counts its rows, gives the row to `atRow` first, and records
    // the parameter it was given.
    void UseCountingRunner(std::function<void(RunContext&, std::size_t)> atRow = {}) {
        tasks.RegisterRunner<int>(kTask, [this, atRow](RunContext& run, RunRows& rows, const int& parameter) {
            seenParameters.push_back(parameter);
            rowsDone.push_back(0);
            ForEachRunRow(run, rows, [&](std::size_t index) {
                if (atRow) atRow(run, index);
                rows.SetCell(index, ListColumn::Preview, "预览");
                ++rowsDone.back();
            });
        });
    }

    varnel::testing::NoticeRecorder notices;
    std::vector<int> seenParameters;
    std::vector<int> rowsDone;
};

TEST_F(DispatcherFixture, AutoPreviewCoversItsLimitAndAlwaysTheFirstRow) {
    AddRows(30);
    UseCountingRunner();
    for (int limit : {-3, 0, 1, 20}) {
        host.settings.autoPreviewLimit = limit;
        dispatcher.RequestAutoPreview();
        host.PumpUntilIdle(dispatcher);
    }
    EXPECT_EQ(rowsDone, (std::vector<int>{1, 1, 1, 20}));
    EXPECT_EQ(store.GetCellText(19, ListColumn::Preview), "预览");
    EXPECT_EQ(store.GetCellText(20, ListColumn::Preview), "");
    EXPECT_FALSE(control.IsActive());
}

TEST_F(DispatcherFixture, FullPreviewIgnoresStopAndExecuteStopsWhilePaused) {
    AddRows(5);
    Gate gate;
    UseCountingRunner([&](RunContext&, std::size_t index) {
        if (index == 0) gate.Arrive();
    });
    ASSERT_TRUE(dispatcher.StartPreviewRun());
    gate.WaitArrived();
    control.RequestStop();  // no panel shows for a preview, and a stop changes nothing
    gate.Open();
    host.PumpUntilIdle(dispatcher);
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_EQ(host.outcomes[0].statusText, "全部预览完成");

    Gate held;
    UseCountingRunner([&](RunContext&, std::size_t index) {
        if (index == 0) held.Arrive();
    });
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    held.WaitArrived();
    control.SetPaused(true);
    held.Open();
    control.RequestStop();  // ends the run without a resume
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(rowsDone, (std::vector<int>{5, 1}));
    EXPECT_FALSE(control.IsActive());
}

TEST_F(DispatcherFixture, RunsAreRefusedWhileAnyTaskIsActive) {
    AddRows(3);
    ASSERT_TRUE(control.TryBegin(TaskKind::ListLoad));
    EXPECT_FALSE(dispatcher.StartPreviewRun());
    EXPECT_FALSE(dispatcher.StartExecuteRun());
    dispatcher.RequestAutoPreview();  // dropped quietly
    EXPECT_EQ(host.collected, 0);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{kTaskBusyNotice, kTaskBusyNotice}));
    control.End();

    // 执行 during an auto-preview never turns the rest of it into an execute run.
    Gate gate;
    UseCountingRunner([&](RunContext& run, std::size_t index) {
        if (index == 0) gate.Arrive();
        EXPECT_EQ(run.Mode(), RunMode::AutoPreview);
    });
    dispatcher.RequestAutoPreview();
    gate.WaitArrived();
    EXPECT_FALSE(dispatcher.StartExecuteRun());
    EXPECT_EQ(dispatcher.RunningMode(), RunMode::AutoPreview);
    gate.Open();
    host.PumpUntilIdle(dispatcher);
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_EQ(host.outcomes[0].mode, RunMode::AutoPreview);
    EXPECT_TRUE(history.empty());
}

TEST_F(DispatcherFixture, RequestsDuringAnAutoPreviewGiveOneMoreRunWithTheLastParameters) {
    AddRows(3);
    for (bool untick : {false, true}) {
        SCOPED_TRACE(untick);
        seenParameters.clear();
        host.autoPreview = true;
        auto gate = std::make_shared<Gate>();
        UseCountingRunner([gate](RunContext&, std::size_t index) {
            if (index == 0) gate->Arrive();
        });
        host.parameter = 1;
        dispatcher.RequestAutoPreview();
        gate->WaitArrived();
        for (int typed = 2; typed <= 6; ++typed) {
            host.parameter = typed;
            dispatcher.RequestAutoPreview();
        }
        if (untick) host.autoPreview = false;
        gate->Open();
        host.PumpUntilIdle(dispatcher);
        EXPECT_EQ(seenParameters, (untick ? std::vector<int>{1} : std::vector<int>{1, 6}));
    }
}

TEST_F(DispatcherFixture, AutoPreviewRequestsWaitForAFullPreviewAndIgnoreLoadingPanels) {
    AddRows(2);
    Gate gate;
    std::vector<RunMode> modes;
    tasks.RegisterRunner<int>(kTask, [&](RunContext& run, RunRows&, const int&) {
        modes.push_back(run.Mode());
        if (modes.size() == 1) gate.Arrive();
    });
    host.loading = true;
    dispatcher.RequestAutoPreview();
    EXPECT_FALSE(dispatcher.IsRunning());
    host.loading = false;

    ASSERT_TRUE(dispatcher.StartPreviewRun());
    gate.WaitArrived();
    dispatcher.RequestAutoPreview();
    dispatcher.RequestAutoPreview();
    gate.Open();
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(modes, (std::vector<RunMode>{RunMode::FullPreview, RunMode::AutoPreview}));
}

TEST_F(DispatcherFixture, ARunKeepsTheParametersItStartedWith) {
    AddRows(3);
    Gate gate;
    std::vector<std::pair<int, bool>> seen;
    tasks.RegisterRunner<int>(kTask, [&](RunContext& run, RunRows& rows, const int& parameter) {
        ForEachRunRow(run, rows, [&](std::size_t index) {
            if (index == 1) gate.Arrive();
            seen.emplace_back(parameter, run.Settings().transferMode);
        });
    });
    host.parameter = 7;
    host.settings.transferMode = false;
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    gate.WaitArrived();
    host.parameter = 8;
    host.settings.transferMode = true;
    gate.Open();
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>(3, {7, false})));
    EXPECT_FALSE(current.Entries<TransferEntry>().copyFlag);
}

TEST_F(DispatcherFixture, ExecuteKeepsChangesAndFailuresWhilePreviewsLeaveThemAlone) {
    AddRows(4);
    bool changeSomething = false;
    tasks.RegisterRunner<int>(kTask, [&](RunContext& run, RunRows& rows, const int&) {
        ForEachRunRow(run, rows, [&](std::size_t index) {
            if (index == 0 && changeSomething)
                run.Record().Entries<RenameEntry>().push_back({"新.txt", "f0", "/data/"});
            if (index > 0 && changeSomething)
                run.LogFailure(rows.Place(index).value().Path(), index == 2 ? "权限不足" : "");
        });
    });

    ASSERT_TRUE(dispatcher.StartExecuteRun());  // all names already right: nothing changes
    host.PumpUntilIdle(dispatcher);
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_FALSE(host.outcomes[0].recordKept);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(host.outcomes[0].statusText.starts_with("执行完成，总耗 "));
    EXPECT_NE(host.outcomes[0].statusText.find(" 单耗 "), std::string::npos);

    changeSomething = true;
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    host.PumpUntilIdle(dispatcher);
    const std::vector<std::string> failed = {"/data/f1", "/data/f2", "/data/f3"};
    EXPECT_EQ(host.outcomes[1].failedPaths, failed);
    EXPECT_TRUE(host.outcomes[1].recordKept);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(current.Entries<RenameEntry>().size(), 1u);
    EXPECT_EQ(host.outcomes[1].failureReasons, (std::vector<std::string>{"", "权限不足", ""}));
    const std::string message = FailureNoticeMessage(host.outcomes[1].failedPaths, host.outcomes[1].failureReasons);
    EXPECT_NE(message.find("如下列表 3 条更改失败"), std::string::npos);
    EXPECT_TRUE(message.ends_with("：\n\n/data/f1\n/data/f2  （权限不足）\n/data/f3\n")) << message;
    EXPECT_EQ(message.find("Win"), std::string::npos);

    ASSERT_TRUE(dispatcher.StartPreviewRun());
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(host.outcomes[2].statusText, "全部预览完成");
    EXPECT_TRUE(host.outcomes[2].failedPaths.empty());
    EXPECT_EQ(dispatcher.LastFailures(), failed);
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(current.Entries<RenameEntry>().size(), 1u);
}

TEST_F(DispatcherFixture, AnExecuteOverAnEmptyListHasNoTimePerRow) {
    tasks.RegisterRunner<int>(kTask, [](RunContext&, RunRows&, const int&) {});
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(host.startedRows, (std::vector<std::size_t>{0}));
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_TRUE(host.outcomes[0].statusText.starts_with("执行完成，总耗 "));
    EXPECT_EQ(host.outcomes[0].statusText.find("单耗"), std::string::npos);
    EXPECT_EQ(ExecuteStatusText(1500, 3), "执行完成，总耗 1.5 秒 单耗 500 毫秒");
    // The time per row has three significant digits.
    EXPECT_EQ(ExecuteStatusText(1, 3), "执行完成，总耗 1 毫秒 单耗 0.333 毫秒");
    EXPECT_EQ(ExecuteStatusText(3.53646353646354, 1000), "执行完成，总耗 3.53646353646354 毫秒 单耗 0.00354 毫秒");
    EXPECT_EQ(ExecuteStatusText(123456, 100), "执行完成，总耗 2.06 分 单耗 1.23 秒");
}

TEST_F(DispatcherFixture, AStoppedRunSaysSoAndTimesTheRowsItDid) {
    AddRows(5);
    // The stop comes while the second row is worked on: that row is finished.
    UseCountingRunner([&](RunContext&, std::size_t index) {
        if (index == 1) control.RequestStop();
    });
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    host.PumpUntilIdle(dispatcher);
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_TRUE(host.outcomes[0].statusText.starts_with("执行已停止，完成 2 / 5 行，总耗 "))
        << host.outcomes[0].statusText;
    EXPECT_EQ(rowsDone, (std::vector<int>{2}));

    EXPECT_EQ(StoppedStatusText(1000, 3, 10), "执行已停止，完成 3 / 10 行，总耗 1 秒 单耗 333 毫秒");
    EXPECT_EQ(StoppedStatusText(5, 0, 10), "执行已停止，完成 0 / 10 行，总耗 5 毫秒");
}

TEST_F(DispatcherFixture, ATaskWithoutARunnerIsRefusedAndTouchesNothing) {
    AddRows(2);
    for (bool emptyRunner : {false, true}) {
        SCOPED_TRACE(emptyRunner);
        if (emptyRunner) tasks.RegisterRunner<int>(kTask, {});
        EXPECT_FALSE(dispatcher.StartPreviewRun());
        EXPECT_FALSE(dispatcher.StartExecuteRun());
        dispatcher.RequestAutoPreview();  // refused quietly
        EXPECT_FALSE(dispatcher.IsRunning());
        EXPECT_FALSE(control.IsActive());
        host.PumpUntilIdle(dispatcher);
        EXPECT_TRUE(host.startedRows.empty());
        EXPECT_TRUE(host.outcomes.empty());
        EXPECT_TRUE(host.statuses.empty());
        EXPECT_TRUE(history.empty());
        EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "");
    }
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>(4, kTaskNotAvailableText)));
    // Once the task has its runner, the same requests run.
    UseCountingRunner();
    EXPECT_TRUE(dispatcher.StartPreviewRun());
    host.PumpUntilIdle(dispatcher);
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_EQ(host.outcomes[0].statusText, "全部预览完成");
}

TEST_F(DispatcherFixture, ParametersOfAnotherTypeThanTheRunnerTakesAreRefusedAloud) {
    // A panel and a runner that disagree on the parameter struct would run nothing
    // and report nothing; the run is refused with a reason instead.
    AddRows(2);
    int calls = 0;
    tasks.RegisterRunner<std::string>(kTask, [&calls](RunContext&, RunRows&, const std::string&) { ++calls; });
    EXPECT_FALSE(dispatcher.StartPreviewRun());
    EXPECT_FALSE(dispatcher.StartExecuteRun());
    dispatcher.RequestAutoPreview();  // refused quietly
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(control.IsActive());
    EXPECT_TRUE(host.outcomes.empty());
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>(2, kTaskParametersMismatchText)));
    // The runner that takes the panel's struct runs.
    UseCountingRunner();
    EXPECT_TRUE(dispatcher.StartPreviewRun());
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(rowsDone, std::vector<int>{2});
}

TEST_F(DispatcherFixture, StatusTextsOfARunReachTheWindow) {
    AddRows(1);
    tasks.RegisterRunner<int>(kTask, [](RunContext& run, RunRows&, const int&) { run.SetRunStatusText("正在下载"); });
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    host.PumpUntilIdle(dispatcher);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"正在下载"}));
}

TEST_F(DispatcherFixture, ClosingFinishesAPausedExecuteAndStopsAFullPreview) {
    AddRows(3);
    Gate gate;
    tasks.RegisterRunner<int>(kTask, [&](RunContext& run, RunRows& rows, const int&) {
        ForEachRunRow(run, rows, [&](std::size_t index) {
            run.Record().Entries<RenameEntry>().push_back({"n" + std::to_string(index), "f", "/data/"});
            if (index == 0) gate.Arrive();
        });
    });
    ASSERT_TRUE(dispatcher.StartExecuteRun());
    gate.WaitArrived();
    control.SetPaused(true);
    gate.Open();
    dispatcher.StopAndWait();  // on this thread, without pumping
    EXPECT_FALSE(control.IsActive());
    ASSERT_EQ(host.outcomes.size(), 1u);
    EXPECT_TRUE(host.outcomes[0].closing);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].Entries<RenameEntry>().size(), 1u);

    // A full preview runs to its last row unless the program closes.
    tasks.RegisterRunner<int>(kTask, [](RunContext& run, RunRows&, const int&) {
        while (!run.ShouldStopRun()) {
        }
    });
    ASSERT_TRUE(dispatcher.StartPreviewRun());
    dispatcher.StopAndWait();
    EXPECT_FALSE(dispatcher.IsRunning());
    EXPECT_FALSE(control.IsActive());
    host.PumpUntilIdle(dispatcher);  // the finishes queued by the runs are stale now
    EXPECT_EQ(host.outcomes.size(), 2u);
}

// The run's rows as a run takes them (numbered in turn, as a load leaves them) and
// as a list of identities.
RunRows RowsOfRun(RowStore& store, bool listed) {
    return listed ? RunRows(store, store.RowIds()) : RunRows(store, store.RowIdsForRun());
}

TEST(RunRows, RowsAreFoundByIdentityAfterRowsAboveThemLeft) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        RowStore store;
        for (const char* name : {"a", "b", "c", "d"}) store.AppendRow("/x/", name, {}, 0);
        RunRows rows = RowsOfRun(store, listed);
        store.DeleteRows({0, 2});
        EXPECT_FALSE(rows.Place(0));
        EXPECT_EQ(rows.PlaceInTurn(0), nullptr);
        EXPECT_FALSE(rows.SetCell(2, ListColumn::Preview, "gone"));
        EXPECT_TRUE(rows.SetCell(3, ListColumn::Preview, "预览 d"));
        EXPECT_EQ(rows.Place(1).value().Path(), "/x/b");
        EXPECT_EQ(store.GetCellText(1, ListColumn::Name), "d");
        EXPECT_EQ(store.GetCellText(1, ListColumn::Preview), "预览 d");
        EXPECT_EQ(store.GetCellText(0, ListColumn::Preview), "");
    }
}

// A row's place is its name, folder and kind as the list holds them, found by its
// identity: rows that left above it do not shift it onto another, and a row that
// left has none.
TEST(RunRows, APlaceIsTheRowsNameFolderAndKind) {
    RowStore store;
    RowFacts folder;
    folder.isFolder = true;
    store.AppendRow("/x", "a", {}, 0);
    store.AppendRow("/x/y/", "sub", folder, 0);
    store.AppendRow("/z/", "b.txt", {}, 0);
    store.AppendRow("/z/", "c.txt", {}, 0);
    RunRows rows(store, store.RowIds());
    store.DeleteRows({0, 3});
    const struct {
        std::size_t index;
        std::optional<RowPlace> place;
    } cases[] = {
        {0, std::nullopt}, {1, RowPlace{"sub", "/x/y/", true}}, {2, RowPlace{"b.txt", "/z/", false}}, {3, std::nullopt},
        {4, std::nullopt},  // past the run's rows
    };
    for (const auto& c : cases) {
        const auto place = rows.Place(c.index);
        ASSERT_EQ(place.has_value(), c.place.has_value()) << c.index;
        if (!place) continue;
        EXPECT_EQ(place->name, c.place->name) << c.index;
        EXPECT_EQ(place->folder, c.place->folder) << c.index;
        EXPECT_EQ(place->isFolder, c.place->isFolder) << c.index;
        EXPECT_EQ(place->Path(), c.place->folder + c.place->name) << c.index;
    }
}

// The store row that holds `name`.
std::size_t RowNamed(const RowStore& store, const std::string& name) {
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        if (store.Place(row).value().name == name) return row;
    }
    ADD_FAILURE() << name << " is not in the list";
    return SIZE_MAX;
}

// A preview worked in blocks sees each row as the list holds it at the row's turn
// and writes each cell into the row it belongs to, over several blocks, while rows
// leave the list before and after their turn, a name changes and the rows are put
// in another order; a cell the run reads back is the one it wrote.
TEST(RunRows, PreviewBlocksPutEachCellIntoItsOwnRowWhileTheListChanges) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        RowStore store;
        constexpr std::size_t kRows = 1300;
        for (std::size_t i = 0; i < kRows; ++i) store.AppendRow("/x/", "f" + std::to_string(i), {}, 0);
        RunRows rows = RowsOfRun(store, listed);
        // At the turn of run row `at`, the rows named are deleted (or renamed).
        const std::map<std::size_t, std::vector<std::string>> deletions = {
            {10, {"f5", "f20", "f600"}},  // behind, later in this block, in the next block
            {700, {"f650", "f701"}},
            {1200, {"f1299"}},  // the last row
        };
        std::vector<std::size_t> skipped;
        {
            const RunRows::PreviewBlocks blocks(rows, true);
            for (std::size_t index = 0; index < rows.Count(); ++index) {
                if (const auto found = deletions.find(index); found != deletions.end()) {
                    std::vector<std::size_t> places;
                    for (const std::string& name : found->second) places.push_back(RowNamed(store, name));
                    store.DeleteRows(places);
                }
                if (index == 900) store.SetCellText(RowNamed(store, "f950"), ListColumn::Name, "renamed");
                if (index == 1000) {
                    std::vector<std::uint32_t> order(store.RowCount());
                    for (std::size_t i = 0; i < order.size(); ++i)
                        order[i] = static_cast<std::uint32_t>(order.size() - 1 - i);
                    store.ApplyOrder(std::move(order));
                }
                const KeptRowPlace* place = rows.PlaceInTurn(index);
                if (place == nullptr) {
                    skipped.push_back(index);
                    continue;
                }
                const std::string name = place->name;
                EXPECT_EQ(name, index == 950 ? "renamed" : "f" + std::to_string(index));
                EXPECT_TRUE(rows.SetCell(index, ListColumn::Preview, "预览 " + name));
                if (index % 400 == 3) {
                    EXPECT_EQ(rows.Preview(index), "预览 " + name);
                }
            }
        }
        EXPECT_EQ(skipped, (std::vector<std::size_t>{20, 600, 701, 1299}));
        ASSERT_EQ(store.RowCount(), kRows - 6);
        for (std::size_t row = 0; row < store.RowCount(); ++row) {
            EXPECT_EQ(store.GetCellText(row, ListColumn::Preview), "预览 " + store.Place(row).value().name) << row;
        }
    }
}

// A preview worked in blocks while another thread deletes rows, as the user may
// in the window: each row is seen whole at its turn or not at all, and every row
// left in the list holds the text made of its own name, no other.
TEST(RunRows, PreviewBlocksWhileAnotherThreadDeletesRows) {
    RowStore store;
    constexpr std::size_t kRows = 30'000;
    for (std::size_t i = 0; i < kRows; ++i) store.AppendRow("/x/", "f" + std::to_string(i), {}, 0);
    RunRows rows(store, store.RowIds());
    std::atomic<bool> done{false};
    std::thread deleter([&] {
        std::mt19937 random(11);
        while (!done && store.RowCount() > kRows / 2) {
            const std::size_t count = store.RowCount();
            store.DeleteRows({random() % count, random() % count, random() % count});
            std::this_thread::yield();
        }
    });
    // The run starts once rows have begun to leave.
    while (store.RowCount() == kRows) std::this_thread::yield();
    std::size_t written = 0;
    {
        const RunRows::PreviewBlocks blocks(rows, true);
        for (std::size_t index = 0; index < rows.Count(); ++index) {
            const KeptRowPlace* place = rows.PlaceInTurn(index);
            if (place == nullptr) continue;
            ASSERT_EQ(place->name, "f" + std::to_string(index));
            ASSERT_EQ(place->folder, "/x/");
            EXPECT_TRUE(rows.SetCell(index, ListColumn::Preview, "预览 " + place->name));
            ++written;
        }
    }
    done = true;
    deleter.join();
    EXPECT_GE(written, store.RowCount());
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        ASSERT_EQ(store.GetCellText(row, ListColumn::Preview), "预览 " + store.Place(row).value().name) << row;
    }
}

// Places read a block ahead are read again once the list changed: a folder the user
// renames in the list during a preview (its rows follow it) gives the rows after it
// in the same block their folder as it is at their turn, also with two folders.
TEST(RunRows, PlacesInTurnFollowAFolderRenamedDuringAPreview) {
    RowStore store;
    for (int i = 0; i < 20; ++i) store.AppendRow(i % 2 == 0 ? "/x/a/" : "/x/c/", "f" + std::to_string(i), {}, 0);
    RunRows rows(store, store.RowIds());
    const RunRows::PreviewBlocks blocks(rows, true);
    for (std::size_t index = 0; index < rows.Count(); ++index) {
        if (index == 5) store.FollowFolderMove("/x/a", "/x/b");
        const KeptRowPlace* place = rows.PlaceInTurn(index);
        ASSERT_NE(place, nullptr) << index;
        EXPECT_EQ(place->name, "f" + std::to_string(index));
        EXPECT_EQ(place->folder, index % 2 == 1 ? "/x/c/" : index < 5 ? "/x/a/" : "/x/b/") << index;
    }
}

// Long names and previews (beyond a string's inline room) worked in blocks, twice
// over the same rows with texts of other lengths (longer, shorter, empty), while
// rows leave the list inside a block not yet written: every row ends with the
// text made for it in the last run, and a row that left gets none.
TEST(RunRows, PreviewBlocksKeepLongTextsOfEachRowApart) {
    RowStore store;
    constexpr std::size_t kRows = 1300;
    const auto nameOf = [](std::size_t i) { return "a rather long file name " + std::to_string(i) + ".jpeg"; };
    for (std::size_t i = 0; i < kRows; ++i) store.AppendRow("/x/", nameOf(i), {}, 0);
    RunRows rows(store, store.RowIds());
    // The preview of run row i in each run: a third longer, a third shorter, a few empty.
    const auto previewOf = [&](int run, std::size_t i) -> std::string {
        if (i % 97 == 5) return "";
        const std::string name = nameOf(i);
        switch ((i + static_cast<std::size_t>(run)) % 3) {
            case 0: return "预览 " + name + std::string(40 + i % 7, 'x');
            case 1: return name.substr(0, 10 + i % 9);
            default: return "预览 " + name;
        }
    };
    std::vector<std::size_t> left;
    for (int run = 0; run < 2; ++run) {
        const RunRows::PreviewBlocks blocks(rows, true);
        for (std::size_t index = 0; index < rows.Count(); ++index) {
            // Rows of the block in hand leave: one written, one not yet reached.
            if (run == 1 && index == 600) {
                store.DeleteRows({RowNamed(store, nameOf(590)), RowNamed(store, nameOf(610))});
                left = {590, 610};
            }
            const std::optional<RowPlace> place = rows.Place(index);
            if (!place) continue;
            EXPECT_EQ(place->name, nameOf(index));
            EXPECT_TRUE(rows.SetCell(index, ListColumn::Preview, previewOf(run, index)));
        }
    }
    ASSERT_EQ(store.RowCount(), kRows - left.size());
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        const std::string name = store.Place(row).value().name;
        const std::size_t index = std::stoul(name.substr(std::string("a rather long file name ").size()));
        EXPECT_EQ(store.GetCellText(row, ListColumn::Preview), previewOf(1, index)) << name;
    }
}

// The view hears of every row a preview worked in blocks wrote, in a few notices,
// and of no other row; without blocks each cell is written as it is set.
TEST(RunRows, PreviewBlocksTellTheViewOfEveryRowWritten) {
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked);
        RowStore store;
        constexpr std::size_t kRows = 1300;
        for (std::size_t i = 0; i < kRows; ++i) store.AppendRow("/x/", "f" + std::to_string(i), {}, 0);
        ChangedRows changed;
        std::size_t notices = 0;
        store.SetChangeListener([&](std::size_t first, std::size_t last, int) {
            changed.Mark(first, last);
            ++notices;
        });
        RunRows rows(store, store.RowIds());
        {
            const RunRows::PreviewBlocks blocks(rows, blocked);
            for (std::size_t index = 0; index + 1 < kRows; ++index) {
                rows.SetCell(index, ListColumn::Preview, rows.Place(index)->name);
                if (!blocked) {
                    EXPECT_EQ(store.GetCellText(index, ListColumn::Preview), "f" + std::to_string(index));
                }
            }
        }
        EXPECT_EQ(changed.Take(), (std::vector<ChangedRows::Range>{{0, kRows - 2}}));
        EXPECT_EQ(store.GetCellText(kRows - 2, ListColumn::Preview), "f" + std::to_string(kRows - 2));
        EXPECT_EQ(store.GetCellText(kRows - 1, ListColumn::Preview), "");
        if (blocked) {
            EXPECT_LT(notices, 10u);
        } else {
            EXPECT_EQ(notices, kRows - 1);
        }
    }
}

}  // namespace
}  // namespace varnel
