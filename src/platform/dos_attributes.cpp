#include "platform/dos_attributes.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "utilities/attribute_names.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

constexpr const char* kXattrName = "user.DOSATTRIB";
constexpr std::uint32_t kStoredFileBits = kAttributeHidden | kAttributeSystem | kAttributeArchive;

std::uint32_t StoredBitsFor(bool folder) { return folder ? kStoredFileBits | kAttributeReadOnly : kStoredFileBits; }

// The raw value as `get` (getxattr's form, the attribute's name bound) reads it:
// nothing when there is none, also on a file system without extended attributes;
// `path` and getxattr's errno when it cannot be read.
template <typename Get>
std::expected<std::optional<std::string>, Error> ReadRawXattrWith(Get&& get, const std::string& path) {
    const auto failed = [&path](int error) -> std::expected<std::optional<std::string>, Error> {
        if (error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP) return std::nullopt;
        return std::unexpected(MakeSystemError(error, path, "无法读取文件属性"));
    };
    char first[64];
    const ssize_t size = get(first, sizeof first);
    if (size >= 0) return std::string(first, static_cast<std::size_t>(size));
    if (errno != ERANGE) return failed(errno);
    std::string value;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Another program's longer form: ask for its size and read it again.
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0) return failed(errno);
        value.resize(static_cast<std::size_t>(needed));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return failed(errno);
    }
    // It kept growing between the calls.
    return failed(ERANGE);
}

std::expected<std::optional<std::string>, Error> ReadRawXattr(PosixApi& os, const std::string& path) {
    auto raw = ReadRawXattrWith(
        [&](void* value, std::size_t size) { return os.Getxattr(path.c_str(), kXattrName, value, size); }, path);
    // A FUSE server that keeps no extended attributes may answer EIO to every
    // attribute call (rclone): where the file's list fails alike, there are none.
    if (!raw && raw.error().code == EIO && os.Listxattr(path.c_str(), nullptr, 0) < 0 && errno == EIO) {
        return std::nullopt;
    }
    return raw;
}

// For the attribute word, where a stored value that cannot be read counts as no
// stored bits.
std::optional<std::string> StoredOrNone(const std::expected<std::optional<std::string>, Error>& raw) {
    return raw ? *raw : std::nullopt;
}

// "0x22"; a trailing NUL, as some writers store it, is accepted. Anything else
// (another program's binary form, which also holds its creation time) is nothing
// we can read.
std::optional<std::uint32_t> ParseStoredBits(std::string_view raw) {
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
    if (raw.size() < 3 || raw[0] != '0' || (raw[1] != 'x' && raw[1] != 'X')) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(raw.data() + 2, raw.data() + raw.size(), value, 16);
    if (error != std::errc{} || end != raw.data() + raw.size()) return std::nullopt;
    return value;
}

std::string FormatStoredBits(std::uint32_t bits) {
    char text[16] = "0x";
    const auto result = std::to_chars(text + 2, text + sizeof text, bits, 16);
    return std::string(text, result.ptr);
}

// `shown`: the path errors name (`path` may be a handle's path through /proc).
std::expected<void, Error> WriteRawXattr(PosixApi& os, const std::string& path, const std::optional<std::string>& raw,
                                         const std::string& shown) {
    if (raw) {
        if (os.Setxattr(path.c_str(), kXattrName, raw->data(), raw->size(), 0) != 0) {
            return std::unexpected(MakeSystemError(errno, shown, "无法保存隐藏、系统或存档属性"));
        }
    } else if (os.Removexattr(path.c_str(), kXattrName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return std::unexpected(MakeSystemError(errno, shown, "无法清除隐藏、系统或存档属性"));
    }
    return {};
}

bool HasDotName(std::string_view path) {
    // The name, a folder's trailing "/" left out.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// The word from the mode (links followed), the stored value and the name.
std::uint32_t AttributesOf(mode_t mode, const std::optional<std::string>& raw, bool dotName) {
    const bool folder = S_ISDIR(mode);
    std::uint32_t attributes = 0;
    if (raw) attributes = ParseStoredBits(*raw).value_or(0) & StoredBitsFor(folder);
    if (folder) attributes |= kAttributeDirectory;
    if (!folder && (mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
    if (dotName) attributes |= kAttributeHidden;
    return attributes == 0 ? kAttributeNormal : attributes;
}

}  // namespace

std::expected<std::optional<std::string>, Error> GetStoredAttributeValue(const std::string& path, PosixApi& os) {
    return ReadRawXattr(os, path);
}

std::expected<void, Error> SetStoredAttributeValue(const std::string& path, const std::optional<std::string>& raw,
                                                   PosixApi& os) {
    const auto now = ReadRawXattr(os, path);
    if (!now) return std::unexpected(now.error());
    if (*now == raw) return {};
    return WriteRawXattr(os, path, raw, path);
}

std::expected<std::uint32_t, Error> GetAttributesOfFile(const std::string& path, PosixApi& os) {
    struct stat info {};
    if (os.Stat(path.c_str(), &info) != 0) {
        return std::unexpected(MakeSystemError(errno, path, "无法读取文件属性"));
    }
    return AttributesOf(info.st_mode, StoredOrNone(ReadRawXattr(os, path)), HasDotName(path));
}

std::uint32_t GetAttributesOfEntry(int dirFd, const char* name, mode_t mode, PosixApi& os) {
    const auto raw = ReadRawXattrWith(
        [&](void* value, std::size_t size) { return os.GetxattrAt(dirFd, name, kXattrName, value, size); }, name);
    return AttributesOf(mode, StoredOrNone(raw), HasDotName(name));
}

std::expected<void, Error> SetAttributesOfFile(const std::string& path, std::uint32_t attributes, PosixApi& os) {
    return SetAttributesOfFileThrough(path, path, attributes, os);
}

std::expected<void, Error> SetAttributesOfFileThrough(const std::string& reach, const std::string& path,
                                                      std::uint32_t attributes, PosixApi& os) {
    struct stat info {};
    if (os.Stat(reach.c_str(), &info) != 0) {
        return std::unexpected(MakeSystemError(errno, path, "无法读取文件属性"));
    }
    if ((attributes & kAttributeHidden) == 0 && HasDotName(path)) {
        return std::unexpected(Error{Error::kInvalidInput, "以点开头的名称总是隐藏的", path});
    }
    const bool folder = S_ISDIR(info.st_mode);
    const std::uint32_t stored = attributes & StoredBitsFor(folder);
    // A value that cannot be read is never written over: it may be another
    // program's, and nothing could put it back.
    const auto readRaw = ReadRawXattr(os, reach);
    if (!readRaw) return std::unexpected(MakeSystemError(readRaw.error().code, path, "无法读取文件属性"));
    const std::optional<std::string>& oldRaw = *readRaw;
    std::optional<std::string> newRaw = stored == 0 ? std::nullopt : std::optional(FormatStoredBits(stored));
    // Another program's value we cannot read (Samba's binary form keeps the creation
    // time too) stays as it is while no bit needs storing beyond what the name and
    // mode already say: it is that program's, and reads here as no stored bits.
    const std::uint32_t shownByName = HasDotName(path) ? kAttributeHidden : 0;
    if (oldRaw && !ParseStoredBits(*oldRaw) && (stored & ~shownByName) == 0) newRaw = oldRaw;

    // The extended attribute first: it is what a file system may be unable to hold,
    // and nothing has been changed yet when it fails.
    if (newRaw != oldRaw) {
        if (auto written = WriteRawXattr(os, reach, newRaw, path); !written) return written;
    }
    if (!folder) {
        const mode_t mode = (attributes & kAttributeReadOnly) != 0 ? info.st_mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH}
                                                                   : info.st_mode | S_IWUSR;
        if (mode != info.st_mode) {
            std::optional<Error> refused;
            struct stat now {};
            if (os.Chmod(reach.c_str(), mode & 07777) != 0) {
                // FAT through fusefat has no call for modes at all (ENOSYS); EPERM is
                // a file of another owner, which says so.
                const int error = errno;
                refused = error == ENOSYS || error == ENOTSUP ? Error{ENOTSUP, kAttributeNotHeld, path}
                                                              : MakeSystemError(error, path, "无法设置只读属性");
            } else if (os.Stat(reach.c_str(), &now) != 0) {
                refused = MakeSystemError(errno, path, "无法读取文件属性");
            } else if (((now.st_mode ^ mode) & S_IWUSR) != 0) {
                // exFAT and NTFS through FUSE say yes to any mode and keep none.
                refused = Error{ENOTSUP, kAttributeNotHeld, path};
            }
            if (refused) {
                if (newRaw != oldRaw) (void)WriteRawXattr(os, reach, oldRaw, path);
                return std::unexpected(std::move(*refused));
            }
        }
    }
    return {};
}

}  // namespace varnel
