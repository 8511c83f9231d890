#include "filetasks/attribute_undo.h"

#include <cerrno>

#include <sys/stat.h>

#include "platform/dos_attributes.h"
#include "platform/file_times.h"
#include "platform/owned_fd.h"
#include "undo/written_file_match.h"
#include "utilities/attribute_names.h"

namespace varnel {

namespace {

using Undone = std::expected<void, Error>;

Undone WriteAttributesThrough(int handle, const AttributeEntry& entry, UndoSteps& undo) {
    PosixApi& os = undo.Os();
    const auto now = ReadOpenIdentity(handle, os);
    if (!now) return std::unexpected(now.error());
    if (!undo.Undone().AsLeft(entry.identity, *now) &&
        !(entry.written && StillAsWritten(entry.identity, *now, entry.path, *entry.written, os))) {
        return std::unexpected(UndoChangedError(entry.path));
    }
    const auto reach = PathOfHandle(handle, os);
    if (!reach) return std::unexpected(Error{ENOTSUP, kUndoUnreachableObjectReason, entry.path});
    if (auto set = SetAttributesOfFileThrough(*reach, entry.path, entry.oldAttributes, os); !set) return set;
    if (entry.storedValueKnown) {
        if (auto stored = SetStoredAttributeValue(*reach, entry.oldStoredValue, os); !stored) {
            stored.error().path = entry.path;
            return stored;
        }
    }
    if (!entry.oldMode) return {};
    struct stat info {};
    if (os.Fstat(handle, &info) != 0) return std::unexpected(MakeSystemError(errno, entry.path));
    if ((info.st_mode & 07777) == (*entry.oldMode & 07777)) return {};
    if (os.Chmod(reach->c_str(), *entry.oldMode & 07777) != 0) {
        return std::unexpected(MakeSystemError(errno, entry.path, "无法设置文件权限"));
    }
    return {};
}

// The stored bits first, then the stored value exactly as it was (another
// program's form included), then the mode as it was, bit for bit (the attribute
// word alone knows only the owner's write bit); only on the object the run
// changed (a link's target), unchanged since. All through one handle whose
// object was checked: chmod and the extended attribute calls take no O_PATH
// handle, so they reach its object by the handle's path under /proc, and a file
// put under the name meanwhile is never written. Where /proc is not mounted the
// entry fails and nothing is written: a write by name could reach another file.
// A stored value that cannot be read fails the entry before anything is written,
// so nothing another program stored there is removed unseen.
Undone WriteAttributes(const AttributeEntry& entry, UndoSteps& undo) {
    const auto handle = OpenFileForTimes(entry.path, undo.Os());
    if (!handle) return std::unexpected(handle.error());
    Undone written = WriteAttributesThrough(handle->Get(), entry, undo);
    if (!written) return written;
    if (auto left = ReadOpenIdentity(handle->Get(), undo.Os())) undo.Undone().Note(*left);
    return written;
}

}  // namespace

void RegisterAttributeUndoKind(UndoFamilyRegistry& families) {
    UndoFamily<AttributeEntry> attributes;
    attributes.restore = WriteAttributes;
    attributes.titles = [](const AttributeEntry&) { return std::vector<std::string>{"路径", "原属性"}; };
    attributes.cells = [](const AttributeEntry& e) {
        return std::vector<std::string>{e.path, FormatAttributeNames(e.oldAttributes)};
    };
    attributes.imagePath = [](const AttributeEntry& e) { return e.path; };
    families.Register(std::move(attributes));
}

}  // namespace varnel
