// A regular file's bytes for one pass of an edit: a small file is read into
// memory, a large one mapped read-only, and a pass from the first byte to the last
// can let go of the pages behind it, so that rewriting a file of any size holds
// only a window of it. Belongs to one thread at a time. A mapped page that cannot
// be read (another program cut the file short, or the disk or share failed to
// deliver it) does not end this program: from that page on the mapping reads as
// zeros, and CheckBytes() tells the caller to throw away what it made of them,
// and why.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/owned_fd.h"
#include "platform/posix_api.h"
#include "utilities/error.h"

namespace varnel {

class MappedFile {
public:
    // Files from this size on are mapped rather than read.
    static constexpr std::size_t kMapFrom = std::size_t{64} << 20;

    // The file at `path` (a link is followed); a FIFO, device, socket or folder is
    // refused before anything opens it.
    static std::expected<MappedFile, Error> Open(const std::string& path, PosixApi& os = SystemPosix(),
                                                 std::size_t mapFrom = kMapFrom);

    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view Bytes() const { return m_view; }
    // The file as it was found before its bytes were read: a later change of it
    // shows as another size, modification or change time.
    const struct stat& Status() const { return m_status; }
    // Whether `piece` lies within Bytes().
    bool Holds(std::string_view piece) const;
    // Lets go of the memory of the mapped pages wholly before `at` (a place in
    // Bytes()); touched again, they are read again from the file. Nothing for a file
    // that was read.
    void ReleaseBefore(const char* at) const;
    // Whether Bytes() holds what the file held, as far as it was read: always for a
    // file that was read (a failed read fails Open). For a mapped file, why not: cut
    // short by another program meanwhile; or, where a page could not be read,
    // changed otherwise (another size or modification time) or, the file as it
    // was, the medium failed (读写出错, or what the file's status answers now, such
    // as a share gone). Asked after the bytes are read and before anything made of
    // them is judged or kept: one status read for a mapped file.
    std::expected<void, Error> CheckBytes() const;
    // Whether the file was cut short while mapped, so that Bytes() no longer holds
    // what the file held (always false for a file that was read).
    bool Truncated() const;

private:
    // Whether a page of the mapping could not be read and reads as zeros.
    bool Faulted() const;

    std::string m_path;
    PosixApi* m_os = nullptr;
    std::string m_read;
    struct stat m_status {};
    void* m_map = nullptr;
    std::size_t m_mapSize = 0;
    std::string_view m_view;
    mutable std::size_t m_released = 0;
    int m_guard = -1;  // the mapping's slot in the guard against pages that cannot be read
    // A mapped file stays open: what its status says when a page failed tells why.
    OwnedFd m_fd;
};

}  // namespace varnel
