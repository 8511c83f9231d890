#include "platform/temporary_files.h"

#include <cerrno>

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
