// Every task family's rows entered into a task registry as the window's
// registrations enter them, for tests that need the whole task table or task box.
#pragma once

#include <gtest/gtest.h>

#include "filetasks/file_task_rows.h"
#include "id3/id3_task_rows.h"
#include "renames/rename_task_rows.h"
#include "runs/task_table.h"

namespace varnel::testing {

// The same rows the window's registrations enter, one family at a time.
inline void EnterEveryTaskRow(TaskRegistry& registry) {
    for (const auto rows : {RenameTaskRows(), FileTaskRows(), Id3TaskRows()}) {
        const auto entered = registry.EnterTasks(rows);
        EXPECT_TRUE(entered.has_value()) << (entered.has_value() ? "" : entered.error().message);
    }
}

}  // namespace varnel::testing
