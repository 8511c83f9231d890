// The window as the benchmarks see it, without Qt: the row store, the list
// listener with the model's batching, and the run dispatcher with its worker, a
// run started on the listener's UI thread and timed until its result is
// published there; undo replays the newest record as the undo runner does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include "filelist/list_load.h"
#include "filelist/row_store.h"
#include "jobs/run_control.h"
#include "list_listener.h"
#include "peer_timing.h"
#include "runs/rename_undo.h"
#include "runs/run_dispatcher.h"
#include "runs/transfer_undo.h"
#include "runs/undo_into_list.h"
#include "undo/undo_replay.h"
#include "undo/undo_spool.h"

namespace varnel::bench {

// The window as the dispatcher sees it: its UI thread is the listener's.
struct BenchHost : RunHost {
    explicit BenchHost(ListListener& listener) : ui(listener) {}
    int task = 0;
    void PostToUiThread(std::function<void()> work) override { ui.Post(std::move(work)); }
    std::optional<RunRequest> CollectRunRequest(RunMode) override {
        RunRequest request;
        request.task = task;
        request.parameters = parameters;
        return request;
    }
    bool AutoPreviewEnabled() const override { return false; }
    bool PanelLoading() const override { return false; }
    void RunStarted(RunMode, std::size_t) override {}
    void ShowRunStatus(const std::string&) override {}
    void PublishRun(const RunOutcome& outcome) override {
        ui.Sync();  // the run's last rows show at its end
        failures = outcome.failedPaths.size();
        published.set_value();
    }

    ListListener& ui;
    TaskParameters parameters;
    std::size_t failures = 0;
    std::promise<void> published;
};

// The list, its listener and the dispatcher, as the window holds them.
struct Window {
    RunControl control;
    RowStore store;
    TaskRegistry tasks;
    UndoRecord current;
    std::vector<UndoRecord> history;
    std::unique_ptr<UndoSpool> spool;
    ListListener listener{store};
    BenchHost host{listener};
    RunDispatcher dispatcher{{control, store, tasks, spool.get(), current, history}, host};

    // `registerTask` registers the runner of `task`, the task every run starts; a
    // spool folder gives the runs an undo spool (content tasks keep old bytes there).
    Window(int task, const std::function<void(TaskRegistry&)>& registerTask, const std::string& spoolFolder = {})
        : spool(spoolFolder.empty() ? nullptr : std::make_unique<UndoSpool>(spoolFolder)) {
        host.task = task;
        registerTask(tasks);
    }
    ~Window() {
        listener.Call([this] { dispatcher.StopAndWait(); });
    }

    // Starts a run on the UI thread and waits until its result is published; the seconds taken.
    double Run(RunMode mode) {
        host.published = {};
        std::future<void> done = host.published.get_future();
        return Seconds([&] {
            listener.Call([&] {
                const bool started =
                    mode == RunMode::Execute ? dispatcher.StartExecuteRun() : dispatcher.StartPreviewRun();
                if (!started) {
                    std::printf("the run did not start\n");
                    std::exit(1);
                }
            });
            done.wait();
        });
    }

    // As the undo runner does it: the list emptied, the replay on a worker with the
    // restored paths going into the list (shown as `settings` has it) as they come
    // back, the count synced every 100 ms and at the end, then the rows put in
    // their record's order.
    double Undo(ListLoadSettings settings = {}) {
        std::optional<UndoRecord> record = TakeUndoRecord(history);
        if (!record) {
            std::printf("no undo record\n");
            std::exit(1);
        }
        // As the window does: the record goes to the undo's worker sharing nothing
        // with the current record, which becomes the replayed one afterwards.
        current = {};
        return Seconds([&] {
            listener.Call([&] {
                control.TryBegin(TaskKind::Undo);
                store.Clear();
                listener.SetTicking(true);
            });
            std::jthread worker([&] {
                // The kinds a rename run records, entered as the window enters them.
                UndoHooks hooks;
                RegisterRenameUndoKind(hooks.families);
                RegisterTransferUndoKind(hooks.families);
                ListLoad load(store, std::move(settings), control);
                const UndoOutcome outcome = ReplayUndoIntoList(*record, std::move(hooks), load, control);
                if (!outcome.failedPaths.empty()) {
                    std::printf("%zu undos failed\n", outcome.failedPaths.size());
                    std::exit(1);
                }
                control.End();
            });
            worker.join();
            listener.Call([&] {
                listener.SetTicking(false);
                listener.Sync();
                store.ApplyOrder(RestoredRowOrder(0, store.RowCount()));
            });
        });
    }
};

}  // namespace varnel::bench
