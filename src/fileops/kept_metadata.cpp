/*
 * Gives a target its source's owner, extended attributes, mode and times, in that order, through
 * one routine that both entry points share. KeepMetadata passes the source path so that attributes
 * are copied. RestoreMetadata passes none, and either opens the object itself or hands over a link
 * by its path. A negative descriptor selects link handling: lstat, fchownat without following, and
 * SetOwnTimes, with no attributes or mode. Refusals that MetadataNotHeld accepts pass silently;
 * any other becomes an error naming the target.
 */
#include "fileops/kept_metadata.h"

#include <cerrno>

#include <fcntl.h>

#include "platform/extended_attributes.h"
#include "platform/file_times.h"
#include "platform/no_replace_rename.h"
#include "platform/owned_fd.h"

namespace varnel {

namespace {

// Owner, extended attributes (from `source`, when there is one), mode, times.
std::expected<void, Error> GiveMetadata(const std::string* source, const struct stat& sourceInfo,
                                        const std::string& target, int targetFd, PosixApi& os) {
    // A negative targetFd means the target is a link handled by path and never followed, so the
    // attribute and mode steps below are skipped for it.
    const bool link = targetFd < 0;
    auto readTarget = [&](struct stat& out) {
        return link ? os.Lstat(target.c_str(), &out) : os.Fstat(targetFd, &out);
    };
    auto giveOwner = [&](uid_t owner, gid_t group) {
        return link ? os.Fchownat(AT_FDCWD, target.c_str(), owner, group, AT_SYMLINK_NOFOLLOW)
                    : os.Fchown(targetFd, owner, group);
    };
    struct stat now {};
    if (readTarget(now) != 0) return std::unexpected(MakeSystemError(errno, target, "无法访问"));
    if (now.st_uid != sourceInfo.st_uid || now.st_gid != sourceInfo.st_gid) {
        if (giveOwner(sourceInfo.st_uid, sourceInfo.st_gid) != 0) {
            // EINVAL is handled like an owner the user may not give: only the group is tried, and
            // that call's result is ignored.
            if (!MetadataNotHeld(errno) && errno != EINVAL) {
                return std::unexpected(MakeSystemError(errno, target, "无法设置文件所有者"));
            }
            // A normal user may still give the group when they belong to it.
            giveOwner(static_cast<uid_t>(-1), sourceInfo.st_gid);
        }
        // Read again so that ownerKept reflects what actually took effect; a user who could give
        // only the group still differs in st_uid, so the set-id bits are cleared below.
        if (readTarget(now) != 0) return std::unexpected(MakeSystemError(errno, target, "无法访问"));
    }
    const bool ownerKept = now.st_uid == sourceInfo.st_uid && now.st_gid == sourceInfo.st_gid;

    if (!link) {
        if (source != nullptr) {
            if (auto kept = CopyExtendedAttributes(*source, target, os); !kept) return kept;
        }
        // Keeps permission, set-id and sticky bits and drops the file type bits of st_mode.
        mode_t mode = sourceInfo.st_mode & 07777;
        // A set-user or set-group program must not run as someone it was not made for.
        if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        if (os.Fchmod(targetFd, mode) != 0 && !MetadataNotHeld(errno)) {
            return std::unexpected(MakeSystemError(errno, target, "无法设置文件权限"));
        }
    }

    // Access time first and modification time second, the order futimens and SetOwnTimes take.
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    int timesError = 0;
    if (link) {
        if (auto timed = SetOwnTimes(target.c_str(), times, os); !timed) timesError = timed.error().code;
    } else if (os.Futimens(targetFd, times) != 0) {
        timesError = errno;
    }
    if (timesError != 0 && !MetadataNotHeld(timesError)) {
        return std::unexpected(MakeSystemError(timesError, target, "无法设置文件时间"));
    }
    return {};
}

}  // namespace

std::expected<void, Error> KeepMetadata(const std::string& source, const struct stat& sourceInfo,
                                        const std::string& target, int targetFd, PosixApi& os) {
    return GiveMetadata(&source, sourceInfo, target, targetFd, os);
}

std::expected<void, Error> RestoreMetadata(const std::string& path, const struct stat& status, PosixApi& os) {
    struct stat now {};
    if (os.Lstat(path.c_str(), &now) != 0) return std::unexpected(MakeSystemError(errno, path, "无法访问"));
    // A link is given its metadata by path with no descriptor, because an O_NOFOLLOW open of it
    // would fail.
    if (S_ISLNK(now.st_mode)) return GiveMetadata(nullptr, status, path, -1, os);
    // O_NONBLOCK keeps a FIFO or device from blocking the open; O_NOFOLLOW refuses a link put at
    // the path after the lstat above.
    const OwnedFd fd(os.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0), os);
    if (!fd.IsOpen()) return std::unexpected(MakeSystemError(errno, path, "无法访问"));
    return GiveMetadata(nullptr, status, path, fd.Get(), os);
}

}  // namespace varnel
