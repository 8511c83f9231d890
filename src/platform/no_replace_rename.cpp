#include "platform/no_replace_rename.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include "platform/file_times.h"
#include "platform/folder_sync.h"

namespace varnel {

namespace {

// Whether the path names the object `claimed` describes: the claim this call made.
bool StillTheClaim(PosixApi& os, const char* path, const struct stat& claimed) {
    struct stat now {};
    return os.Lstat(path, &now) == 0 && now.st_dev == claimed.st_dev && now.st_ino == claimed.st_ino &&
           (S_ISDIR(now.st_mode) || now.st_size == 0);
}

// The target is made first, exclusively (an empty file, or an empty folder for a
// folder), so that nobody else can have it; the source then takes its place by a
// plain rename, which replaces only that claim. A claim the rename did not take
// is removed again. `claimRefused` says the file system refused to put a folder
// over the claimed empty folder (rclone's mounts answer EEXIST or ENOTEMPTY): the
// claim is gone again and the folder's own rename may still be tried.
int RenameOverClaim(PosixApi& os, const char* from, const char* to, bool folder, bool& claimRefused) {
    claimRefused = false;
    struct stat claimed {};
    if (folder) {
        if (os.Mkdir(to, 0700) != 0) return -1;
    } else {
        const int fd = os.Open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        os.Close(fd);
    }
    if (os.Lstat(to, &claimed) != 0) {
        const int error = errno;
        folder ? os.Rmdir(to) : os.Unlink(to);
        errno = error;
        return -1;
    }
    if (os.Rename(from, to) == 0) return 0;
    const int error = errno;
    const bool removed = StillTheClaim(os, to, claimed) && (folder ? os.Rmdir(to) : os.Unlink(to)) == 0;
    claimRefused = folder && removed && (error == EEXIST || error == ENOTEMPTY || error == EPERM || error == EINVAL);
    errno = error;
    return -1;
}

// Where the file system takes neither the no-replace flag nor a rename over a
// claim (a folder over an empty folder; a file over an empty file on a server
// that may still be writing the claim when the rename comes): the name is looked
// at right before a plain rename, as `mv -n` and perl's rename do. What remains
// of the guarantee: in the moment between the look and the rename another
// program may make the name. A plain rename of a folder never replaces a file
// (ENOTDIR) nor a folder holding anything (ENOTEMPTY), so all that moment can
// cost a folder is an empty folder made in it.
int RenameAfterLook(PosixApi& os, const char* from, const char* to) {
    struct stat taken {};
    if (os.Lstat(to, &taken) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return os.Rename(from, to);
}

// Whether a failed link(2) answered for the names themselves (taken, missing, not
// allowed, no room), which every other road would answer too; any other failure
// (no hard links there, or a FUSE server that answers EIO, as rclone does) only
// says this road is closed.
bool LinkAnsweredForNames(int error) {
    switch (error) {
        case EEXIST:
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EROFS:
        case ENOSPC:
        case EDQUOT:
        case ENAMETOOLONG:
        case ELOOP:
        case EXDEV: return true;
        default: return false;
    }
}

// After a link that failed, the target must hold no second name of the source
// before another road is taken: a server may fail the call after making the
// name. A second name it made (the same object, one name more than before) is
// taken away again; anything else there, even a name of the same file the user
// had before, is a taken name. 0 when `to` is free, or -1 with errno.
int NoSecondNameLeft(PosixApi& os, const char* from, const char* to, const struct stat& source) {
    struct stat there {};
    if (os.Lstat(to, &there) != 0) return errno == ENOENT ? 0 : -1;
    struct stat now {};
    const bool made = there.st_dev == source.st_dev && there.st_ino == source.st_ino && os.Lstat(from, &now) == 0 &&
                      now.st_nlink > source.st_nlink;
    if (made && os.Unlink(to) == 0) return 0;
    errno = EEXIST;
    return -1;
}

// Some file systems without the no-replace flag (FAT through fusefat) stamp a
// renamed file with the time of the rename; a rename changes no content, so the
// times read just before it are put back, as a rename keeps them everywhere else.
// A file system that cannot set times keeps what it has.
void KeepTimes(PosixApi& os, const char* to, const struct stat& before) {
    const int error = errno;
    struct stat now {};
    // The object renamed: the same numbers, or, where FUSE hands out a new inode
    // number for the name it renamed over (fusefat), the same type and size (a
    // claim is empty and a folder's size is its own).
    const auto renamed = [&] {
        return now.st_ino == before.st_ino ||
               ((now.st_mode & S_IFMT) == (before.st_mode & S_IFMT) && now.st_size == before.st_size);
    };
    if (os.Lstat(to, &now) == 0 && now.st_dev == before.st_dev && renamed()) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        (void)SetOwnTimes(to, times, os);
    }
    errno = error;
}

// The no-replace rename itself, before its folders are noted.
int RenameNoReplaceUnnoted(const char* from, const char* to, PosixApi& os) {
    if (os.Renameat2(from, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat info {};
    if (os.Lstat(from, &info) != 0) return -1;
    const bool folder = S_ISDIR(info.st_mode);
    if (!folder) {
        // A second name cannot replace anything either; the first one then goes.
        if (os.Link(from, to) == 0) {
            if (os.Unlink(from) == 0) return 0;
            const int error = errno;
            os.Unlink(to);
            errno = error;
            return -1;
        }
        if (!HardLinksRefused(errno)) return -1;
        // A server that fails the link (rclone) writes a file when it likes: a
        // claim made without its write cache lands after the rename over it, and
        // empties the renamed file. No claim is made there.
        const bool serverFailed = errno == EIO;
        if (NoSecondNameLeft(os, from, to, info) != 0) return -1;
        if (serverFailed) {
            if (RenameAfterLook(os, from, to) != 0) return -1;
            KeepTimes(os, to, info);
            return 0;
        }
    }
    bool claimRefused = false;
    if (RenameOverClaim(os, from, to, folder, claimRefused) != 0 &&
        (!claimRefused || RenameAfterLook(os, from, to) != 0)) {
        return -1;
    }
    KeepTimes(os, to, info);
    return 0;
}

}  // namespace

std::expected<void, Error> RenameNoReplace(const char* from, const char* to, PosixApi& os) {
    if (RenameNoReplaceUnnoted(from, to, os) != 0) return std::unexpected(MakeSystemError(errno, to));
    // The rename took place: its folders are noted to be made durable. A folder
    // that cannot be synced at once loses nothing the rename did not risk anyway;
    // a run's batch reports its own failure when it is flushed.
    (void)NoteNameMoved(from, to, os);
    return {};
}

std::expected<void, Error> RenameNoReplaceAt(int fromDirFd, const char* from, int toDirFd, const char* to,
                                             const std::string& fromPath, const std::string& toPath, PosixApi& os) {
    if (os.Renameat2At(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE) == 0) {
        (void)NoteNameMoved(fromPath, toPath, os);
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(MakeSystemError(errno, toPath));
    return RenameNoReplace(fromPath.c_str(), toPath.c_str(), os);
}

bool HardLinksRefused(int error) { return !LinkAnsweredForNames(error); }

bool MetadataNotHeld(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP; }

}  // namespace varnel
