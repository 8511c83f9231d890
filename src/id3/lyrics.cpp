/*
 * Reads the lyrics field of an MP3 file's ID3v2 tag and saves it as a text file. ReadLyrics wraps
 * ReadLyricsOrReason and turns a failed open into "no lyrics". SaveLyricsToFolder takes the lyrics
 * from ReadLyrics, writes them to a temporary file created exclusively, syncs and closes it, then
 * renames it without replacing onto the first free name.
 */
#include "id3/lyrics.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "id3/id3v2_tag.h"
#include "id3/tag_file.h"
#include "platform/descriptor_writes.h"
#include "platform/no_replace_rename.h"
#include "platform/owned_fd.h"
#include "platform/temporary_files.h"
#include "utilities/path_routines.h"

namespace varnel {

// A file that cannot be opened also gives nullopt here, so a caller cannot tell it from a file
// without lyrics.
std::optional<std::string> ReadLyrics(const std::string& path, PosixApi& os) {
    return ReadLyricsOrReason(path, os).value_or(std::nullopt);
}

std::expected<std::optional<std::string>, Error> ReadLyricsOrReason(const std::string& path, PosixApi& os) {
    const TagFileReader file(path, os);
    if (!file.IsOpen()) return std::unexpected(file.OpenError());
    Id3v2Tag tag;
    // An absent or unreadable tag, or an empty lyrics field, is nullopt rather than an error; only
    // a failed open carries a reason.
    if (ReadId3v2Tag(file, tag) != TagReadResult::Found || tag.lyrics.empty()) return std::nullopt;
    return std::move(tag.lyrics);
}

std::string LyricsNoticeText(const std::string& path, const std::string& lyrics) {
    return path + ">>> 包含歌词，如下：\r\n\r\n" + lyrics;
}

std::expected<std::string, Error> SaveLyricsToFolder(const std::string& path, const std::string& folder, PosixApi& os) {
    const auto lyrics = ReadLyrics(path, os);
    if (!lyrics) return std::unexpected(Error{Error::kInvalidInput, kNoLyricsText, path});
    // The folder and the name are joined with nothing between them, so `folder` must already end
    // with a separator.
    const std::string base = folder + GetMainNameOfPath(GetFileNameOfPath(path));

    // Written whole to a temporary file first, then given a name that nothing holds:
    // a name taken meanwhile is never replaced.
    OwnedFd fd;
    const auto made = MakeAtTemporaryPath(base + ".txt", [&](const std::string& candidate) {
        // O_EXCL makes each candidate a new file, so an existing file is never opened as the
        // temporary.
        fd = OwnedFd(os.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666), os);
        return fd.IsOpen() ? 0 : -1;
    });
    if (!made) return std::unexpected(MakeSystemError(made.error().code, folder, "无法创建临时文件"));
    const std::string& temporary = *made;
    // Every failure after the temporary exists goes through here: the descriptor is closed first,
    // then the temporary is discarded.
    const auto fail = [&](Error error) -> std::expected<std::string, Error> {
        fd = OwnedFd();
        (void)DiscardTemporary(temporary, os);
        return std::unexpected(std::move(error));
    };
    if (auto written = WriteToDescriptor(fd.Get(), *lyrics, temporary, os); !written) return fail(written.error());
    // The data reaches the disk before the rename makes it visible under its final name.
    if (os.Fsync(fd.Get()) != 0) return fail(MakeSystemError(errno, temporary, "写入失败"));
    if (auto closed = fd.Close(temporary); !closed) return fail(closed.error());
    // Names tried are "base.txt", then "base (1).txt", "base (2).txt" and so on up to n = 9999;
    // only EEXIST moves on to the next name, and any other rename error stops.
    for (int n = 0; n < 10000; ++n) {
        const std::string target = n == 0 ? base + ".txt" : base + " (" + std::to_string(n) + ").txt";
        const auto renamed = RenameNoReplace(temporary.c_str(), target.c_str(), os);
        if (renamed) return target;
        if (renamed.error().code != EEXIST) return fail(MakeSystemError(renamed.error().code, target, "无法保存歌词"));
    }
    // All 10000 names were taken.
    return fail(Error{EEXIST, "无法保存歌词", base + ".txt"});
}

}  // namespace varnel
