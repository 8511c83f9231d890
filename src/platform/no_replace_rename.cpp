#include "platform/no_replace_rename.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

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
// is removed again.
int RenameOverClaim(PosixApi& os, const char* from, const char* to, bool folder) {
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
    if (StillTheClaim(os, to, claimed)) folder ? os.Rmdir(to) : os.Unlink(to);
    errno = error;
    return -1;
}

// Some file systems without the no-replace flag (FAT through fusefat) stamp a
// renamed file with the time of the rename; a rename changes no content, so the
// times read just before it are put back, as a rename keeps them everywhere else.
// A file system that cannot set times keeps what it has.
void KeepTimes(PosixApi& os, const char* to, const struct stat& before) {
    const int error = errno;
    struct stat now {};
    if (os.Lstat(to, &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        (void)os.Utimensat(AT_FDCWD, to, times, AT_SYMLINK_NOFOLLOW);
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
    }
    if (RenameOverClaim(os, from, to, folder) != 0) return -1;
    KeepTimes(os, to, info);
    return 0;
}

}  // namespace

int RenameNoReplace(const char* from, const char* to, PosixApi& os) {
    if (RenameNoReplaceUnnoted(from, to, os) != 0) return -1;
    // The rename took place: its folders are noted to be made durable. A folder
    // that cannot be synced at once loses nothing the rename did not risk anyway;
    // a run's batch reports its own failure when it is flushed.
    (void)NoteNameMoved(from, to, os);
    return 0;
}

bool HardLinksRefused(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EMLINK; }

bool MetadataNotHeld(int error) { return error == EPERM || error == ENOSYS || error == ENOTSUP; }

}  // namespace varnel
