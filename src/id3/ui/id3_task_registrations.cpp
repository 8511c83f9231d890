/*
 * Wires the four ID3 tasks into the batch task area. Each RegisterTask call pairs a task number
 * with a factory for its panel and a run function that receives the parameters the panel gathered.
 * The task rows are entered first and the undo kinds last. The function returned reloads the write
 * panel's editor from the list, and it does nothing once the area has gone.
 */
#include "id3/ui/id3_task_registrations.h"

#include <QItemSelectionModel>
#include <QPointer>

#include "filelist/ui/file_list_panel.h"
#include "id3/id3_task_numbers.h"
#include "id3/id3_task_rows.h"
#include "id3/id3_undo_kinds.h"
#include "id3/tag_convert.h"
#include "id3/tag_copy.h"
#include "id3/tag_to_name.h"
#include "id3/tag_write.h"
#include "id3/ui/id3_convert_panels.h"
#include "id3/ui/id3_read_panel.h"
#include "id3/ui/id3_write_panel.h"
#include "runs/ui/batch_task_area.h"

namespace varnel {

// The factories and currentPath capture `area` by reference, so they must not be used after the
// area has gone.
std::function<void()> RegisterId3Tasks(BatchTaskArea& area, std::function<void()> showAttributesColumn) {
    // Rows that do not join the table show no items; the tests enter every
    // family's rows and check that they join.
    (void)area.EnterTasks(Id3TaskRows());
    area.RegisterTask<TagToNameParams>(
        kTaskId3Read,
        [&area, showAttributesColumn](QWidget* parent) {
            return new Id3ReadPanel(&area.MetaSymbols(), showAttributesColumn, parent);
        },
        [](RunContext& run, RunRows& rows, const TagToNameParams& params) { RunTagToNameTask(run, rows, params); });
    // The current row's full path. An invalid current index gives row -1, so an empty list yields
    // nothing, and so does a row at or past the store's row count.
    const CurrentRowPath currentPath = [&area]() -> std::optional<std::string> {
        FileListPanel& list = area.List();
        const int row = list.View().currentIndex().row();
        // The row is tested against zero before the cast, so a negative row never wraps to a huge
        // size_t.
        if (row < 0 || static_cast<std::size_t>(row) >= list.Model().Store().RowCount()) return std::nullopt;
        return list.Model().Store().FullPath(static_cast<std::size_t>(row));
    };
    area.RegisterTask<TagEditParams>(
        kTaskId3Write,
        [&area, currentPath](QWidget* parent) { return new Id3WritePanel(&area.MetaSymbols(), currentPath, parent); },
        [](RunContext& run, RunRows& rows, const TagEditParams& params) { RunTagWriteTask(run, rows, params); });
    area.RegisterTask<TagConvertParams>(
        kTaskId3Convert, [](QWidget* parent) { return new Id3ConvertPanel(parent); },
        [](RunContext& run, RunRows& rows, const TagConvertParams& params) { RunTagConvertTask(run, rows, params); });
    area.RegisterTask<TagCopyMode>(
        kTaskId3Copy, [](QWidget* parent) { return new Id3CopyPanel(parent); },
        [](RunContext& run, RunRows& rows, const TagCopyMode& mode) { RunTagCopyTask(run, rows, mode); });
    // The toolbar's 撤销 and the undo manager put changed tags back through this.
    RegisterId3UndoKinds(area.Globals().gUndoFamilies);

    // The returned function can outlive the area; the QPointer turns null when the area is
    // destroyed, and the function then returns without touching it.
    const QPointer<BatchTaskArea> guarded(&area);
    std::function<void()> loadEditor = [guarded] {
        if (guarded.isNull()) return;
        // When the write panel has not been loaded, the cast of a null pointer gives null and
        // nothing is reloaded.
        if (auto* panel = qobject_cast<Id3WritePanel*>(guarded->LoadedPanel(kTaskId3Write))) {
            panel->LoadId3EditorFromList();
        }
    };
    return loadEditor;
}

}  // namespace varnel
