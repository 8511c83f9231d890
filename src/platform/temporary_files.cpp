#include "platform/temporary_files.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>

#include "platform/delete_tree.h"
#include "platform/owned_fd.h"
#include "platform/temporary_names.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Tries `make` on names that `nameBeside` draws until one is not taken. 36^12
// names (36^6 beside a token): a clash is rare, a hundred in a row means
// something else is wrong. A failure names `path`, beside which they were tried.
std::expected<std::string, Error> MakeAtFreshPath(const std::string& path,
                                                  const std::function<std::string()>& nameBeside,
                                                  const std::function<int(const std::string&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = nameBeside();
        if (make(temporary) == 0) return temporary;
        if (errno != EEXIST) return std::unexpected(MakeSystemError(errno, path));
    }
    return std::unexpected(MakeSystemError(EEXIST, path));
}

}  // namespace

std::expected<std::string, Error> MakeAtTemporaryPath(const std::string& path,
                                                      const std::function<int(const std::string&)>& make,
                                                      WriteJournal& journal) {
    // Unrecorded, the temporary is made all the same: it only stays unknown to a
    // start after a crash.
    (void)journal.NoteTemporaryFolder(WithTrailingSlash(GetParentOfPath(path)));
    const std::string& token = journal.TemporaryToken();
    return MakeAtFreshPath(
        path, [&] { return TemporaryPathBeside(path, token); }, make);
}

std::expected<void, Error> DiscardTemporary(const std::string& temporary, PosixApi& os, WriteJournal& journal) {
    if (os.Unlink(temporary.c_str()) == 0 || errno == ENOENT) return {};
    const int error = errno;
    journal.KeepTemporary(temporary);
    return std::unexpected(MakeSystemError(error, temporary, "无法删除临时文件"));
}

std::expected<TemporaryTree, Error> MakeTemporaryTree(const std::string& path, PosixApi& os, WriteJournal& journal) {
    const auto made = MakeAtTemporaryPath(
        path, [&](const std::string& candidate) { return os.Mkdir(candidate.c_str(), 0700); }, journal);
    if (!made) return std::unexpected(made.error());
    const OwnedFd held(os.Open(made->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0), os);
    const std::optional<FolderMark> mark = held.IsOpen() ? ReadFolderMark(held.Get(), os) : std::nullopt;
    if (!mark) {
        const int error = errno == 0 ? EIO : errno;
        // Still empty: only an empty folder goes, and one that will not is left as it is.
        (void)os.Rmdir(made->c_str());
        return std::unexpected(MakeSystemError(error, path));
    }
    // Unrecorded, the folder is used all the same: it only stays unknown to a
    // start after a crash.
    (void)journal.NoteTemporaryTree(*made, *mark);
    return TemporaryTree{*made, *mark};
}

std::expected<void, Error> DiscardTemporaryTree(const TemporaryTree& tree, PosixApi& os, WriteJournal& journal) {
    const auto deleted = DeleteKnownFolderTree(
        tree.path, [&](int fd, const struct stat& info) { return IsFolderOfMark(fd, info, tree.mark, os); }, os);
    if (deleted) return {};
    journal.KeepTemporary(tree.path, tree.mark);
    return std::unexpected(deleted.error());
}

std::expected<std::string, Error> MakeAtStepAsidePath(const std::string& path,
                                                      const std::function<int(const std::string&)>& make) {
    return MakeAtFreshPath(
        path,
        [&] {
            return WithTrailingSlash(GetParentOfPath(path)) + ".varnel-" + RandomLetters(kTemporaryNameLetters) +
                   ".aside";
        },
        make);
}

}  // namespace varnel
