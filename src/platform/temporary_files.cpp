#include "platform/temporary_files.h"

#include <cerrno>

#include "platform/temporary_names.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

// Tries `make` on names that `nameBeside` draws until one is not taken. 36^12
// names (36^6 beside a token): a clash is rare, a hundred in a row means
// something else is wrong.
std::expected<std::string, int> MakeAtFreshPath(const std::function<std::string()>& nameBeside,
                                                const std::function<int(const std::string&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = nameBeside();
        if (make(temporary) == 0) return temporary;
        if (errno != EEXIST) return std::unexpected(errno);
    }
    return std::unexpected(EEXIST);
}

}  // namespace

std::expected<std::string, int> MakeAtTemporaryPath(const std::string& path,
                                                    const std::function<int(const std::string&)>& make,
                                                    WriteJournal& journal) {
    // Unrecorded, the temporary is made all the same: it only stays unknown to a
    // start after a crash.
    (void)journal.NoteTemporaryFolder(WithTrailingSlash(GetParentOfPath(path)));
    const std::string& token = journal.TemporaryToken();
    return MakeAtFreshPath([&] { return TemporaryPathBeside(path, token); }, make);
}

std::expected<std::string, int> MakeAtStepAsidePath(const std::string& path,
                                                    const std::function<int(const std::string&)>& make) {
    return MakeAtFreshPath(
        [&] {
            return WithTrailingSlash(GetParentOfPath(path)) + ".varnel-" + RandomLetters(kTemporaryNameLetters) +
                   ".aside";
        },
        make);
}

}  // namespace varnel
