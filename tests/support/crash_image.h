// What a power cut leaves in the folders a test watches, as the test sees it: every
// path under the watched folders ("roots") mapped to what it holds (a folder, a
// file's bytes, a link's target) and whether a file's bytes are whole. Also reads
// the image of the roots as they are before a task, which the crash model
// (crash_model.h) starts from, and prints an image compactly for failure messages.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::testing {

// A folder the model watches. Images name what lies in it by its label
// ("disk/a.txt"); a single root may have an empty label, its paths are then
// relative to the folder itself ("a.txt").
struct CrashRoot {
    std::string label;
    std::string path;
};
using CrashRoots = std::vector<CrashRoot>;

enum class EntryKind { Folder, File, Link };

struct CrashEntry {
    EntryKind kind = EntryKind::File;
    // A file's bytes, a link's target. For a file, the bytes it held at its last
    // fsync (or before the task); "" for a new file never synced.
    std::string bytes{};
    // False when the file was written after those bytes were made durable: the
    // disk may then hold any mix of old and new, or nothing.
    bool whole = true;
    // Equal for the names of one file (hard links), distinct otherwise.
    std::uint64_t object = 0;
};
using CrashImage = std::map<std::string, CrashEntry>;

// An inode as the kernel names it, to tell which file a descriptor writes.
struct ObjectKey {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const ObjectKey&) const = default;
};

inline ObjectKey KeyOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// The roots before the task, all of it taken as durable.
struct BeforeImage {
    CrashRoots roots;  // with resolved paths
    std::vector<ObjectKey> rootKeys;
    CrashImage image;
    std::map<std::string, ObjectKey> keys;  // image path -> inode
};

inline std::string JoinImagePath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    return folder + "/" + name;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds `path` (named `name` in the image; "" adds only what it holds) and, for a
// folder, everything below it. Names of one inode get one object number.
inline void ReadTreeInto(const std::string& path, const std::string& name, CrashImage& image,
                         std::map<std::string, ObjectKey>& keys, std::map<ObjectKey, std::uint64_t>& objects) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "cannot read " << path;
        return;
    }
    const auto [numbered, added] = objects.try_emplace(KeyOf(info), objects.size() + 1);
    (void)added;
    CrashEntry entry{.kind = EntryKind::File, .bytes = {}, .whole = true, .object = numbered->second};
    if (S_ISDIR(info.st_mode)) {
        entry.kind = EntryKind::Folder;
    } else if (S_ISLNK(info.st_mode)) {
        entry.kind = EntryKind::Link;
        entry.bytes = std::filesystem::read_symlink(path).string();
    } else {
        entry.bytes = ReadWholeFile(path);
    }
    if (!name.empty()) {
        image[name] = entry;
        keys[name] = KeyOf(info);
    }
    if (entry.kind != EntryKind::Folder) return;
    for (const auto& child : std::filesystem::directory_iterator(path)) {
        const std::string childName = child.path().filename().string();
        ReadTreeInto(child.path().string(), JoinImagePath(name, childName), image, keys, objects);
    }
}

// The roots as they are now. Labels must differ; an empty one only for a single root.
inline BeforeImage ReadBefore(const CrashRoots& roots) {
    BeforeImage before;
    std::map<ObjectKey, std::uint64_t> objects;
    for (const CrashRoot& root : roots) {
        if (root.label.empty() && roots.size() > 1) ADD_FAILURE() << "several roots need a label each";
        std::error_code error;
        const std::string resolved = std::filesystem::canonical(root.path, error).string();
        if (error) ADD_FAILURE() << "no root folder " << root.path;
        struct stat info {};
        if (::lstat(resolved.c_str(), &info) != 0) ADD_FAILURE() << "cannot read " << resolved;
        before.roots.push_back({root.label, resolved});
        before.rootKeys.push_back(KeyOf(info));
        CrashImage held;
        std::map<std::string, ObjectKey> keys;
        ReadTreeInto(resolved, "", held, keys, objects);
        for (auto& [path, entry] : held) before.image[JoinImagePath(root.label, path)] = std::move(entry);
        for (const auto& [path, key] : keys) before.keys[JoinImagePath(root.label, path)] = key;
    }
    return before;
}
inline BeforeImage ReadBefore(const std::string& root) { return ReadBefore(CrashRoots{{"", root}}); }

// Bytes as a short quoted text: what a failure message can show on one line.
inline std::string ShortBytes(const std::string& bytes) {
    constexpr std::size_t kShown = 40;
    std::string text = "\"";
    for (std::size_t at = 0; at < bytes.size() && at < kShown; ++at) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    text += "\"";
    if (bytes.size() > kShown) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// One line per path: "a/" for a folder, "a.txt \"bytes\"" for a file (marked
// "TORN" when not whole), "l -> target" for a link.
inline std::string DescribeImage(const CrashImage& image) {
    if (image.empty()) return "  (nothing)\n";
    std::string text;
    for (const auto& [path, entry] : image) {
        text += "  " + path;
        switch (entry.kind) {
            case EntryKind::Folder: text += "/"; break;
            case EntryKind::Link: text += " -> " + entry.bytes; break;
            case EntryKind::File: text += " " + ShortBytes(entry.bytes) + (entry.whole ? "" : " TORN"); break;
        }
        text += "\n";
    }
    return text;
}

}  // namespace varnel::testing
