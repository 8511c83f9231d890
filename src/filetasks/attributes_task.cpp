#include "filetasks/attributes_task.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "filetasks/attribute_undo.h"
#include "platform/dos_attributes.h"
#include "platform/file_times.h"
#include "runs/listed_objects.h"
#include "runs/rename_step.h"
#include "runs/transfer_undo.h"
#include "undo/written_file_match.h"
#include "utilities/attribute_names.h"

namespace varnel {

namespace {

// An execute's change of the row's file, reached through its held folder as it
// was listed (runs/listed_objects.h): read, set and read back on the object
// opened, never on whatever a link put at its name since leads to.
void SetAttributesOfListedFile(RunContext& run, RunRows& rows, const PropertyRow& row, std::uint32_t attributes,
                               ListedObjects& objects, PosixApi& os) {
    const auto folder = objects.Folder(row.place);
    if (!folder) return FailPropertyRow(run, rows, row, FailureReason(folder.error()));
    const auto file = OpenListedFileAt(*folder, row.place, O_PATH, 0, os);
    if (!file) return FailPropertyRow(run, rows, row, FailureReason(file.error()));
    struct stat info {};
    if (os.Fstat(file->Get(), &info) != 0) {
        return FailPropertyRow(run, rows, row, FailureReason(MakeSystemError(errno, row.path, "无法读取文件属性")));
    }
    // The calls that take only a path take the handle's.
    const auto reach = PathOfHandle(file->Get(), os);
    if (!reach) {
        return FailPropertyRow(run, rows, row,
                               FailureReason(MakeSystemError(reach.error().code, row.path, "无法读取文件属性")));
    }
    const std::uint32_t old = GetAttributesOfEntry(*folder, row.place.name.c_str(), info.st_mode, os);
    // A stored value that cannot be read leaves the file alone: the undo could not
    // give it back.
    auto oldStored = GetStoredAttributeValue(*reach, os);
    if (!oldStored) return FailPropertyRow(run, rows, row, FailureReason(oldStored.error()));
    if (auto set = SetAttributesOfFileThrough(*reach, row.path, attributes, os); !set) {
        return FailPropertyRow(run, rows, row, FailureReason(set.error()));
    }
    // A file that had the attributes already keeps its mode and stored value: there
    // is nothing to undo, and the row says nothing changed. A copy the row made is
    // its work all the same.
    struct stat after {};
    const bool readAfter = os.Fstat(file->Get(), &after) == 0;
    const auto storedAfter = GetStoredAttributeValue(*reach, os);
    const bool unchanged =
        !row.transfer && readAfter && after.st_mode == info.st_mode && storedAfter && *storedAfter == *oldStored;
    if (row.transfer) {
        RefreshTransferIdentity(run.Record(), row.path, os);
    } else if (!unchanged) {
        const PathIdentity left = ReadOpenIdentity(file->Get(), os).value_or(PathIdentity{});
        run.Record().Entries<AttributeEntry>().push_back(AttributeEntry{row.path, old, info.st_mode, left, true,
                                                                        std::move(*oldStored),
                                                                        ContentLeftWhereTimesMove(left, *reach, os)});
    }
    if (readAfter) {
        rows.SetCell(row.index, ListColumn::Attributes,
                     FormatAttributeNames(GetAttributesOfEntry(*folder, row.place.name.c_str(), after.st_mode, os)));
    }
    rows.SetCell(row.index, ListColumn::Preview, unchanged ? kStatusNothing : kStatusDone);
}

}  // namespace

void ChangeAttributesOfFile(RunContext& run, RunRows& rows, const PropertyRow& row, std::uint32_t attributes,
                            PosixApi& os) {
    ListedObjects objects(os);
    ChangeAttributesOfFile(run, rows, row, attributes, objects, os);
}

void ChangeAttributesOfFile(RunContext& run, RunRows& rows, const PropertyRow& row, std::uint32_t attributes,
                            ListedObjects& objects, PosixApi& os) {
    if (!run.IsExecute()) {
        const std::string names = FormatAttributeNames(attributes);
        rows.SetCell(row.index, ListColumn::Preview,
                     row.transfer ? row.transferText + kNewAttributesText + names : names);
        return;
    }
    SetAttributesOfListedFile(run, rows, row, attributes, objects, os);
}

void RunAttributesTask(RunContext& run, RunRows& rows, const AttributesParams& params, PosixApi& os) {
    ListedObjects objects(os);
    ForEachPropertyRow(
        run, rows,
        [&](const PropertyRow& row) { ChangeAttributesOfFile(run, rows, row, params.attributes, objects, os); }, os);
}

}  // namespace varnel
