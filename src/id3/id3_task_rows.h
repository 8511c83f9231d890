// The rows the MP3 tag tasks hand in to the task table: number, place in the task
// box, panel, INI section, toolbar flags. The window's registrations enter them
// before the runners, and so do the tests.
#pragma once

#include <span>

#include "runs/task_table.h"

namespace varnel {

std::span<const TaskDefinition> Id3TaskRows();

}  // namespace varnel
