// The folders a run puts things into (a move's or copy's new folder, the folders
// the create task fills), held open from the moment a row first makes or finds
// one. Before each later row goes there, its path must still lead to the folder
// held: a symbolic link or another folder put at that path while the run goes on
// fails that row and every later one, with the reason, instead of sending the
// user's files into whatever the path leads to now. A level of the path that is
// a symbolic link planted by another user in a folder others can write (owned
// neither by this user nor by the owner of that folder: the rule the kernel's
// protected_symlinks keeps in world-writable sticky folders, here for group-shared
// ones too) is not followed at all. Used on the run's own thread.
#pragma once

#include <expected>
#include <map>
#include <string>

#include <sys/types.h>

#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

// "目标文件夹已被替换": the folder a run made or first used at this path is no longer there.
Error DestinationReplacedError(const std::string& folder);
// "目标文件夹路径中含有其他用户的链接": a level of the path is a link another user planted.
Error ForeignLinkInPathError(const std::string& folder);

class DestinationFolders {
public:
    explicit DestinationFolders(PosixApi& os = SystemPosix()) : m_os(os) {}
    DestinationFolders(const DestinationFolders&) = delete;
    DestinationFolders& operator=(const DestinationFolders&) = delete;

    // The folder at `folder` (absolute, with or without its trailing "/"), which
    // exists: held (an O_PATH descriptor) the first time it is asked for, and on
    // every later call checked to be the folder held still. The held descriptor,
    // or why the row may not go there.
    std::expected<int, Error> Hold(const std::string& folder);

private:
    struct Held {
        OwnedFd fd;
        dev_t device = 0;
        ino_t inode = 0;
        bool replaced = false;  // once replaced, it fails every later row
    };

    // Whether a level of `folder` is a link another user planted there.
    bool HasForeignLink(const std::string& folder);

    PosixApi& m_os;
    uid_t m_user;
    std::map<std::string, Held> m_held;
};

}  // namespace varnel
