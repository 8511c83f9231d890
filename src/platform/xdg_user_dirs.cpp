/*
 * Reads and sets single entries of the user-dirs.dirs file. Lines are split, comment lines are
 * skipped, and QuotedValueOf picks out a key's quoted value, which FolderOfValue turns into a
 * folder by expanding a leading $HOME and dropping backslash escapes. LineFor does the reverse for
 * a write, SetUserDirInText swaps the key's lines for that line, and WriteUserDir either creates
 * the file with a header or hands the rewritten text and the stat of the read to RewriteUserFile.
 */
#include "platform/xdg_user_dirs.h"

#include <cerrno>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/file_reading.h"
#include "platform/paths_on_disk.h"
#include "platform/user_file_rewrite.h"
#include "platform/xdg_paths.h"

namespace varnel {

namespace {

constexpr std::string_view kHomeVariable = "$HOME";
constexpr const char* kNewFileHeader =
    "# This file is written by xdg-user-dirs-update\n"
    "# If you want to change or add directories, just edit the line you're\n"
    "# interested in. All local changes will be retained on the next run.\n"
    "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
    "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
    "# absolute path. No other format is supported.\n"
    "# \n";

std::string UserDirsFile() { return ConfigHome() + "/user-dirs.dirs"; }

std::string KeyOf(std::string_view name) { return "XDG_" + std::string(name) + "_DIR"; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The quoted value of the line when it sets `key`; nothing otherwise.
std::optional<std::string_view> QuotedValueOf(std::string_view line, std::string_view key) {
    line = TrimLeft(line);
    // Spaces or tabs may sit around "=", but any other character after the key rejects the line,
    // so a line for XDG_DESKTOP_DIRS does not match XDG_DESKTOP_DIR.
    if (!line.starts_with(key)) return std::nullopt;
    line = TrimLeft(line.substr(key.size()));
    if (!line.starts_with('=')) return std::nullopt;
    line = TrimLeft(line.substr(1));
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);
    // The closing quote is the first one not escaped by a backslash.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Skips the escaped character, so \" does not end the value; the backslash stays in
            // the result for FolderOfValue to remove.
            ++i;
        } else if (line[i] == '"') {
            return line.substr(0, i);
        }
    }
    // A value without a closing quote makes the line invalid.
    return std::nullopt;
}

std::optional<std::string> FolderOfValue(std::string_view value, const std::string& home) {
    std::string folder;
    // $HOME counts only as a whole word: "$HOMEX/a" is not expanded, and since it does not start
    // with "/", it is rejected.
    if (value.starts_with(kHomeVariable) &&
        (value.size() == kHomeVariable.size() || value[kHomeVariable.size()] == '/')) {
        folder = home;
        value.remove_prefix(kHomeVariable.size());
    } else if (!value.starts_with('/')) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash is dropped and the next character is kept literally; a lone backslash at the
        // end is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        folder += value[i];
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // This happens only when home is "" and the value is "$HOME"; "/" stands in for the root.
    if (folder.empty()) folder.push_back('/');
    return folder;
}

// The shell's double-quote escapes: the file is read by sourcing it.
std::string Escape(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        // These four characters keep their special meaning inside shell double quotes, so each is
        // preceded by a backslash.
        if (c == '"' || c == '\\' || c == '$' || c == '`') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string LineFor(std::string_view name, const std::string& folder, const std::string& home) {
    std::string value;
    // With home "/home/u": the folder "/home/u" gives "$HOME/", "/home/u/My Docs" gives "$HOME/My
    // Docs", and "/srv/x" gives "/srv/x". All three read back to the same folder through
    // FolderOfValue.
    if (folder == home) {
        value = std::string(kHomeVariable) + "/";
    } else if (home != "/" && folder.starts_with(home + "/")) {
        value = std::string(kHomeVariable) + "/" + Escape(folder.substr(home.size() + 1));
    } else {
        value = Escape(folder);
    }
    return KeyOf(name) + "=\"" + value + "\"";
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Drops the "\r" of CRLF line endings so that keys and quotes still match.
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // A final line without a newline is kept, and a trailing newline adds no empty line.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::optional<std::string> FindUserDirInText(std::string_view text, std::string_view name, const std::string& home) {
    const std::string key = KeyOf(name);
    std::optional<std::string> found;
    for (std::string_view line : SplitLines(text)) {
        if (TrimLeft(line).starts_with('#')) continue;
        if (auto value = QuotedValueOf(line, key)) {
            // A later invalid value leaves an earlier valid one in place, so only the last valid
            // line counts.
            if (auto folder = FolderOfValue(*value, home)) found = std::move(folder);
        }
    }
    return found;
}

std::string SetUserDirInText(std::string_view text, std::string_view name, const std::string& folder,
                             const std::string& home) {
    const std::string key = KeyOf(name);
    const std::string newLine = LineFor(name, folder, home);
    std::string result;
    bool replaced = false;
    for (std::string_view line : SplitLines(text)) {
        // Every non-comment line for the key is replaced, not only the first. Each output line
        // ends in "\n", even if the input's last line did not.
        if (!TrimLeft(line).starts_with('#') && QuotedValueOf(line, key)) {
            result += newLine;
            replaced = true;
        } else {
            result += line;
        }
        result += '\n';
    }
    if (!replaced) result += newLine + "\n";
    return result;
}

std::optional<std::string> ReadUserDir(std::string_view name, PosixApi& os) {
    const std::string home = HomeFolder();
    std::optional<std::string> folder;
    if (auto text = ReadWholeFile(UserDirsFile(), os)) folder = FindUserDirInText(*text, name, home);
    // The desktop fallback also applies when the file cannot be read. Other names stay empty.
    if (!folder && name == "DESKTOP") folder = home + "/Desktop";
    return folder;
}

std::expected<void, Error> WriteUserDir(std::string_view name, const std::string& folder, PosixApi& os) {
    const std::string file = UserDirsFile();
    struct stat read {};
    auto existing = ReadWholeFile(file, os, &read);
    if (!existing) {
        // Only a missing file leads to creating one; any other read error is returned unchanged.
        if (existing.error().code != ENOENT) return std::unexpected(std::move(existing.error()));
        if (auto made = EnsureDirectory(ConfigHome(), 0700, os); !made) return made;
        // The new file is the header followed by the single line for the name.
        return WriteNewFileAtomically(file, SetUserDirInText(kNewFileHeader, name, folder, HomeFolder()), os);
    }
    // The user's file: not written when marked read-only, written in place when it
    // has other names, and not over a change another program made since the read.
    return RewriteUserFile(file, read, *existing, SetUserDirInText(*existing, name, folder, HomeFolder()), os);
}

}  // namespace varnel
