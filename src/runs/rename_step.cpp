#include "runs/rename_step.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runs/recorded_transfer.h"

namespace varnel {

namespace {

constexpr std::size_t kLongestName = 255;

struct FullWidthForm {
    char ascii;
    std::string_view wide;
};
// In the order they are replaced.
constexpr std::array<FullWidthForm, 9> kFullWidthForms = {{
    {'\\', "\xEF\xBC\xBC"},  // U+FF3C
    {'/', "\xEF\xBC\x8F"},   // U+FF0F
    {':', "\xEF\xBC\x9A"},   // U+FF1A
    {'*', "\xEF\xBC\x8A"},   // U+FF0A
    {'?', "\xEF\xBC\x9F"},   // U+FF1F
    {'<', "\xEF\xBC\x9C"},   // U+FF1C
    {'>', "\xEF\xBC\x9E"},   // U+FF1E
    {'|', "\xEF\xBD\x9C"},   // U+FF5C
    {'"', "\xEF\xBC\x82"},   // U+FF02
}};

std::string_view WideFormOf(char c) {
    for (const FullWidthForm& form : kFullWidthForms) {
        if (form.ascii == c) return form.wide;
    }
    return {};
}

// The bytes SanitizeFileName acts on: those of kFullWidthForms and CR.
constexpr const char* kSanitizedSet = "\\/:*?<>|\"\r";
// The same as a look-up a byte.
constexpr std::array<bool, 256> kSanitizedBytes = [] {
    std::array<bool, 256> table{};
    for (const char* c = kSanitizedSet; *c != '\0'; ++c) table[static_cast<unsigned char>(*c)] = true;
    return table;
}();

// The bytes no file name here may hold: control characters and "/".
constexpr std::array<bool, 256> kProblemBytes = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[static_cast<std::size_t>(byte)] = true;
    table[0x7F] = true;
    table['/'] = true;
    return table;
}();

}  // namespace

void SanitizeFileName(std::string& name) {
    std::string scratch;
    SanitizeFileName(name, scratch);
}

void SanitizeFileName(std::string& name, std::string& scratch) {
    // Nearly every name is clean: one pass over it, and no copy. The C library's
    // scan for a set of bytes takes many at a time; it stops at a NUL, which a
    // made name may hold, so the scan goes on after one.
    const char* at = name.c_str();
    const char* const end = at + name.size();
    while (true) {
        at += std::strcspn(at, kSanitizedSet);
        if (at == end) return;
        if (*at != '\0') break;
        ++at;
    }
    std::string& out = scratch;
    out.clear();
    out.reserve(name.size() + 8);
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size;) {
        // The bytes up to the next one to act on go over as they are.
        std::size_t next = i;
        while (next < size && !kSanitizedBytes[static_cast<unsigned char>(name[next])]) ++next;
        out.append(name, i, next - i);
        if (next == size) break;
        const char c = name[next];
        i = next + 1;
        if (c == '\r' && i < size && name[i] == '\n') {
            ++i;
            continue;
        }
        const std::string_view wide = WideFormOf(c);
        if (wide.empty()) {
            out += c;
        } else {
            out += wide;
        }
    }
    name.swap(out);
}

std::string FailedStatus(std::string_view reason) {
    std::string status = kStatusFailed;
    if (!reason.empty()) status.append(" ").append(reason);
    return status;
}

std::optional<std::string> FileNameProblem(std::string_view name) {
    if (name == "." || name == "..") return "名称不能是“.”或“..”";
    if (name.size() > kLongestName) return "名称长于 255 字节";
    // One look-up a byte: nearly every name holds none of them.
    const auto found =
        std::find_if(name.begin(), name.end(), [](char c) { return kProblemBytes[static_cast<unsigned char>(c)]; });
    if (found == name.end()) return std::nullopt;
    // Only a caller that skipped SanitizeFileName can get here with a "/".
    return *found == '/' ? "名称含有“/”" : "名称含有控制字符";
}

RenameStep::RenameStep(RunContext& run, RunRows& rows, PosixApi& os)
    : m_run(run), m_rows(rows), m_os(os), m_queue(run, rows, os) {}

void RenameStep::ApplyMadeNameToRow(std::size_t row, const RowPlace& place, std::string& newName) {
    SanitizeFileName(newName);
    const bool transfer = m_run.Settings().transferMode;
    if (!m_run.IsExecute()) {
        if (transfer) {
            Transfer(row, place.folder, place.name, newName);
        } else {
            ShowNewName(row, place.folder, place.name, newName);
        }
        return;
    }
    // The row may have left the list while its new name was made: its file is then
    // left alone. Whatever changes the list after this count was read shows in it.
    const std::uint64_t changes = m_rows.ListChanges();
    if (!m_rows.Place(row)) return;
    if (transfer) {
        Transfer(row, place.folder, place.name, newName);
    } else {
        Rename(row, place.folder, place.name, newName, place.isFolder, changes);
    }
}

void RenameStep::ShowNewName(std::size_t row, const std::string& folder, const std::string& oldName,
                             const std::string& newName) {
    // The name as it would be, also when equal or empty; a new name that no file
    // can have shows as failed, with the reason (an unchanged one is left alone
    // by execute, whatever it holds, so it shows as it is).
    if (auto problem = newName == oldName ? std::nullopt : FileNameProblem(newName)) {
        m_queue.MarkFailed(row, folder + oldName, std::move(*problem));
    } else {
        m_rows.SetCell(row, ListColumn::Preview, newName);
    }
}

bool RenameStep::TransferRowFile(std::size_t row, const std::string& newName) {
    const std::optional<RowPlace> place = m_rows.Place(row);
    if (!place) return false;
    return Transfer(row, place->folder, place->name, newName);
}

void RenameStep::Rename(std::size_t row, const std::string& folder, const std::string& oldName,
                        const std::string& newName, bool isFolder, std::uint64_t changes) {
    // Nothing to do: nothing is renamed, recorded or logged.
    if (newName == oldName || newName.empty()) return;
    // The user's stop gave the row up inside (a read of its content for the name
    // cut short): the name made of it is not taken.
    if (m_run.Stopped()) return;
    if (auto problem = FileNameProblem(newName)) {
        FailRow(row, folder + oldName, std::move(*problem));
        return;
    }
    m_queue.Rename(row, folder, oldName, newName, isFolder, changes);
}

bool RenameStep::Transfer(std::size_t row, const std::string& folder, const std::string& oldName,
                          const std::string& newName) {
    m_queue.RenameWaiting();
    const std::string& transferFolder = m_run.Settings().transferFolder;
    const std::string originalPath = folder + oldName;
    if (auto problem = FileNameProblem(newName); problem && !newName.empty()) {
        FailRow(row, originalPath, std::move(*problem));
        return false;
    }
    if (!m_run.IsExecute()) {
        m_rows.SetCell(row, ListColumn::Preview, kTransferPreviewPrefix + transferFolder + newName);
        return true;
    }
    if (newName.empty()) return true;
    if (m_run.Stopped()) return false;  // the row was given up inside, as in Rename
    if (transferFolder.empty()) {
        FailRow(row, originalPath, kNoTransferFolder);
        return false;
    }
    const std::string newPath = transferFolder + newName;
    // The source always stays where it is: a transfer copies.
    auto copied = TransferPathRecorded(m_run, originalPath, newPath, true, m_os);
    if (!copied) {
        FailRow(row, originalPath, std::move(copied.error()));
        return false;
    }
    m_rows.SetCell(row, ListColumn::Folder, transferFolder);
    m_rows.SetCell(row, ListColumn::Name, newName);
    // A folder copied onto one of the same name in part: the row says what arrived
    // and what was left (each left path is in the failure log).
    if (!copied->partial.empty()) m_rows.SetCell(row, ListColumn::Preview, copied->partial);
    return true;
}

void RenameStep::FailRow(std::size_t row, const std::string& path, std::string reason) {
    m_queue.FailRow(row, path, std::move(reason));
}

}  // namespace varnel
