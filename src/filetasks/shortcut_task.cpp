/*
 * Changes the properties of each listed shortcut row. It refuses non-shortcuts, loads the old
 * properties, confirms that a write would keep the file whole, and builds the new properties by
 * expanding the given texts and replacing inside the old target. A preview writes the change text
 * into the row's cell. An execute saves the file and then either refreshes the row's transfer
 * identity or records an undo entry holding the old bytes, times, written content and identity.
 * RunShortcutPropertiesTask shares one meta environment across all rows and gives each row its own
 * expander.
 */
#include "filetasks/shortcut_task.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "filetasks/content_replace.h"
#include "naming/meta_expansion.h"
#include "platform/file_times.h"
#include "platform/user_file_rewrite.h"
#include "runs/rename_step.h"
#include "runs/transfer_undo.h"
#include "utilities/char_forms.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Only the three styles the header names get a word, so 0, 2 or any other value shows as out of
// range in the preview.
std::string_view WindowStyleWord(int style) {
    switch (style) {
        case 1: return "常规";
        case 3: return "最大化";
        case 7: return "最小化";
        default: return "超出范围";
    }
}

// The find options are copied field by field into a content replacement and applied to the old
// target text; a failed expansion returns before anything is replaced.
std::expected<std::string, Error> NewTarget(const std::string& old, const TargetReplaceParams& target,
                                            const ShortcutTextExpander& expand) {
    // The replacement is expanded, never the part of the old target it leaves alone.
    auto replacement = expand(target.replaceText);
    if (!replacement) return std::unexpected(replacement.error());
    ContentReplaceParams replace;
    replace.findText = target.findText;
    replace.count = target.count;
    replace.ignoreCase = target.ignoreCase;
    replace.globalMatch = target.globalMatch;
    replace.useRegex = target.useRegex;
    return ReplaceTextInFile(old, replace, *replacement);
}

// Whether saving `updated` would leave the shortcut as it is: an Internet shortcut
// holds its address only, so a description or an icon given for it changes nothing.
bool ChangesNothing(const std::string& path, const ShortcutProperties& old, const ShortcutProperties& updated) {
    // std::tie compares the eight written fields in order; fullName is left out because a write
    // never stores it.
    const auto fields = [](const ShortcutProperties& p) {
        return std::tie(p.targetPath, p.workingDirectory, p.relativePath, p.iconLocation, p.windowStyle, p.description,
                        p.arguments, p.hotkey);
    };
    // The extension is lowercased, so "A.URL" takes the address-only comparison too.
    if (ToLowerAscii(GetExtensionOfPath(path)) == "url") return updated.targetPath == old.targetPath;
    return fields(updated) == fields(old);
}

}  // namespace

void AppendShortcutField(std::string& text, std::string_view value, std::string_view label, bool show) {
    // A ticked field whose new value is empty is skipped, so a description cleared to "" shows
    // nothing in the preview.
    if (!show || value.empty()) return;
    text.append("[").append(label).append("：").append(value).append("]");
}

std::string DescribeShortcutChanges(const ShortcutProperties& updated, const ShortcutTaskParams& params) {
    std::string text;
    AppendShortcutField(text, updated.targetPath, "目标路径", params.target.changeTarget);
    AppendShortcutField(text, updated.description, "描述信息", params.description.has_value());
    AppendShortcutField(text, updated.iconLocation, "图标位置", params.iconLocation.has_value());
    AppendShortcutField(text, updated.arguments, "附加参数", params.arguments.has_value());
    // Any positive style means the field was ticked; the word comes from the updated value, e.g. 3
    // gives "最大化".
    if (params.windowStyle > 0) text.append("[窗口风格：").append(WindowStyleWord(updated.windowStyle)).append("]");
    return text;
}

std::expected<ShortcutProperties, Error> ChangedShortcutProperties(const ShortcutProperties& old,
                                                                   const ShortcutTaskParams& params,
                                                                   const ShortcutTextExpander& expand) {
    // Starting from a copy leaves unticked fields at their old values; any expansion failure
    // discards the whole result.
    ShortcutProperties updated = old;
    if (params.target.changeTarget) {
        auto target = NewTarget(old.targetPath, params.target, expand);
        if (!target) return std::unexpected(target.error());
        updated.targetPath = std::move(*target);
    }
    // The pointer pairs let one loop handle description, icon location and arguments in that
    // order; the first failed expansion stops the loop.
    const std::pair<const std::optional<std::string>*, std::string*> fields[] = {
        {&params.description, &updated.description},
        {&params.iconLocation, &updated.iconLocation},
        {&params.arguments, &updated.arguments},
    };
    for (const auto& [given, field] : fields) {
        if (!given->has_value()) continue;
        auto value = expand(**given);
        if (!value) return std::unexpected(value.error());
        *field = std::move(*value);
    }
    // Only -1 means unchanged; any other value, even one out of range, is copied as given.
    if (params.windowStyle != -1) updated.windowStyle = params.windowStyle;
    return updated;
}

void ChangeShortcutOfFile(RunContext& run, RunRows& rows, const PropertyRow& row, const ShortcutTaskParams& params,
                          const ShortcutTextExpander& expand, PosixApi& os) {
    // Only a shortcut is changed: another file would get a new ".lnk" beside it.
    if (AdjustShortcutPathForProperties(row.path) != row.path) return FailPropertyRow(run, rows, row, kNotShortcutText);
    // A copy, because the load adjusts the path in place.
    std::string path = row.path;
    // Shared, so the old properties can later move into the undo entry without a copy.
    auto old = std::make_shared<ShortcutProperties>();
    // A file the system would not read, or that names no file, says why; so does
    // one that a write would not keep whole, in the preview already.
    if (auto read = LoadShortcutProperties(path, *old, os); !read) {
        return FailPropertyRow(run, rows, row, FailureReason(read.error()));
    }
    if (auto writable = CheckShortcutWrite(path, os); !writable) {
        return FailPropertyRow(run, rows, row, FailureReason(writable.error()));
    }
    auto updated = ChangedShortcutProperties(*old, params, expand);
    if (!updated) return FailPropertyRow(run, rows, row, FailureReason(updated.error()));
    // A transfer row skips the no-change check, so it always gets a preview or a write.
    if (!row.transfer && ChangesNothing(path, *old, *updated)) {
        rows.SetCell(row.index, ListColumn::Preview, kStatusNothing);
        return;
    }

    if (!run.IsExecute()) {
        // A transfer text "X" with a new description "d" gives "X※[描述信息：d]".
        std::string text = row.transfer ? row.transferText + kShortcutPreviewMark : std::string();
        rows.SetCell(row.index, ListColumn::Preview, text + DescribeShortcutChanges(*updated, params));
        return;
    }
    // Its times, which undo gives back: a shortcut whose status cannot be read is
    // not written.
    struct stat before {};
    // The times are read before the write changes them, so undo can restore the pre-write modified
    // and accessed times.
    if (os.Stat(path.c_str(), &before) != 0) {
        return FailPropertyRow(run, rows, row, FailureReason(MakeSystemError(errno, path)));
    }
    if (auto writable = CheckWritable(path, before, os); !writable) {
        return FailPropertyRow(run, rows, row, FailureReason(writable.error()));
    }
    // The file as it is, for undo to give back whole.
    std::optional<std::string> original;
    // A transfer row keeps no original bytes; its record is updated through the transfer identity
    // instead.
    if (!row.transfer) {
        auto bytes = ReadShortcutFile(path, os);
        if (!bytes) return FailPropertyRow(run, rows, row, FailureReason(bytes.error()));
        original = std::move(*bytes);
    }
    if (auto saved = WriteShortcutProperties(path, *updated, os); !saved) {
        return FailPropertyRow(run, rows, row, FailureReason(saved.error()));
    }
    if (row.transfer) {
        RefreshTransferIdentity(run.Record(), row.path, os);
    } else {
        ShortcutEntry entry{row.path, std::move(old)};
        entry.oldModified = before.st_mtim;
        entry.oldAccessed = before.st_atim;
        entry.originalBytes = std::make_shared<const std::string>(std::move(*original));
        // What was written, read back: undo puts the old bytes back only while the
        // file holds exactly this. Unreadable now, it can never match.
        const auto written = ReadShortcutFileBytes(path, os);
        // A length of -1 with no content can never equal a later read, so undo will not restore
        // the bytes over an unknown file.
        entry.written = written ? WrittenContentOf(*written) : WrittenContent{-1, {}};
        // An unreadable identity is stored as an empty PathIdentity rather than failing the row,
        // since the file is already written.
        entry.identity = ReadObjectIdentity(path, os).value_or(PathIdentity{});
        run.Record().Entries<ShortcutEntry>().push_back(std::move(entry));
    }
    rows.SetCell(row.index, ListColumn::Preview, kStatusDone);
}

void RunShortcutPropertiesTask(RunContext& run, RunRows& rows, const ShortcutTaskParams& params, PosixApi& os) {
    // Seeded from the settings and reached through a pointer in the meta environment, which lives
    // for the whole run.
    std::atomic<bool> symbols(run.Settings().metaSymbols);
    MetaEnvironment meta;
    meta.settings = run.Settings().meta;
    meta.symbolsEnabled = &symbols;
    meta.os = &os;
    ForEachPropertyRow(
        run, rows,
        [&](const PropertyRow& row) {
            const ShortcutTextExpander expand = [&](std::string_view text) -> std::expected<std::string, Error> {
                // A text without '#' is returned unchanged and never reaches the meta expander.
                if (text.find('#') == std::string_view::npos) return std::string(text);
                MetaExpansionRequest request;
                request.path = row.path;
                request.text = text;
                // The row number is one-based: index 0 expands as row 1.
                request.row = static_cast<std::int64_t>(row.index) + 1;
                return ExpandMetaVariables(meta, request);
            };
            ChangeShortcutOfFile(run, rows, row, params, expand, os);
        },
        os);
}

}  // namespace varnel
