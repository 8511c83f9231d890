// A PosixApi that passes every call to the real system and records, in call order,
// each call that changes names or data in the folders a test watches (its roots),
// or makes them durable: the trace the crash model (crash_model.h) replays to show
// what a power cut at each instant would leave. Paths are recorded resolved and
// absolute; a descriptor's file is known by its inode, so a write or fsync reaches
// the right file whatever name it has by then.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_api.h"
#include "support/crash_image.h"

namespace varnel::testing {

struct CrashOp {
    enum class Kind {
        Open,         // open with O_CREAT or O_TRUNC: makes `path` if it was not there
        Data,         // write, pwrite or ftruncate of the file `key`
        FsyncFile,    // the file `key` durable with `bytes`, what it held at the fsync
        FsyncFolder,  // the entries of the folder `key` durable
        Close,        // a descriptor opened for writing closed (makes nothing durable)
        Rename,       // `path` renamed to `to`, replacing what `to` named
        Exchange,     // renameat2 with RENAME_EXCHANGE of `path` and `to`
        Link,         // a new name `to` for the file named `path`
        Symlink,      // a link `path` to `bytes`
        Unlink,
        Mkdir,
        Rmdir,
        MoveOut,  // `path` renamed to a place outside the roots
        MoveIn,   // what now is `path` came from outside the roots: `arrived`
    };
    Kind kind = Kind::Open;
    std::string path{};
    std::string to{};
    std::string bytes{};
    ObjectKey key{};
    bool truncates = false;  // Open: with O_TRUNC
    // MoveIn: what arrived, its paths relative to `path` ("" for itself), taken as
    // durable in content (watch its old folder as a root to model it too).
    CrashImage arrived{};
    std::map<std::string, ObjectKey> arrivedKeys{};
};

// The path as an image names it ("disk/a.txt"), or as it is when outside the roots.
inline std::string DisplayPath(const CrashRoots& roots, const std::string& path) {
    for (const CrashRoot& root : roots) {
        if (path == root.path) return root.label.empty() ? "." : root.label;
        if (path.starts_with(root.path + "/")) return JoinImagePath(root.label, path.substr(root.path.size() + 1));
    }
    return path;
}

inline std::string DescribeOp(const CrashOp& op, const CrashRoots& roots) {
    using Kind = CrashOp::Kind;
    const std::string path = DisplayPath(roots, op.path);
    const std::string to = DisplayPath(roots, op.to);
    switch (op.kind) {
        case Kind::Open: return std::string(op.truncates ? "open O_CREAT|O_TRUNC " : "open O_CREAT ") + path;
        case Kind::Data: return "write " + path;
        case Kind::FsyncFile: return "fsync file " + path + " " + ShortBytes(op.bytes);
        case Kind::FsyncFolder: return "fsync folder " + path;
        case Kind::Close: return "close " + path;
        case Kind::Rename: return "rename " + path + " -> " + to;
        case Kind::Exchange: return "exchange " + path + " <-> " + to;
        case Kind::Link: return "link " + path + " as " + to;
        case Kind::Symlink: return "symlink " + path + " -> " + op.bytes;
        case Kind::Unlink: return "unlink " + path;
        case Kind::Mkdir: return "mkdir " + path;
        case Kind::Rmdir: return "rmdir " + path;
        case Kind::MoveOut: return "move out of the roots " + path;
        case Kind::MoveIn: return "move into the roots " + path;
    }
    return "?";
}

// The whole trace, one numbered operation a line.
inline std::string DescribeTrace(const std::vector<CrashOp>& ops, const CrashRoots& roots) {
    std::string text;
    for (std::size_t at = 0; at < ops.size(); ++at) {
        text += "  #" + std::to_string(at + 1) + " " + DescribeOp(ops[at], roots) + "\n";
    }
    return text;
}

class RecordingPosix : public PosixApi {
public:
    // Records what happens under these folders (which must exist).
    explicit RecordingPosix(const CrashRoots& roots) {
        for (const CrashRoot& root : roots) {
            std::error_code error;
            m_roots.push_back({root.label, std::filesystem::canonical(root.path, error).string()});
        }
    }
    explicit RecordingPosix(const std::string& root) : RecordingPosix(CrashRoots{{"", root}}) {}

    std::vector<CrashOp> Operations() const {
        std::lock_guard lock(m_mutex);
        return m_ops;
    }
    // Drops what was recorded so far: a test's own setup through the recorder.
    void Forget() {
        std::lock_guard lock(m_mutex);
        m_ops.clear();
    }
    const CrashRoots& Roots() const { return m_roots; }

    int Open(const char* path, int flags, mode_t mode) override {
        return Opened(AT_FDCWD, path, flags, [&] { return PosixApi::Open(path, flags, mode); });
    }
    int Openat(int dirFd, const char* path, int flags, mode_t mode) override {
        return Opened(dirFd, path, flags, [&] { return PosixApi::Openat(dirFd, path, flags, mode); });
    }
    int Close(int fd) override {
        std::unique_lock lock(m_mutex);
        const auto found = m_open.find(fd);
        if (found == m_open.end()) {
            lock.unlock();
            return PosixApi::Close(fd);
        }
        const OpenFile file = found->second;
        m_open.erase(found);
        const std::string path = PathOfFd(fd);
        const int result = PosixApi::Close(fd);  // the descriptor is gone either way
        if (file.writable && !file.folder)
            m_ops.push_back({.kind = CrashOp::Kind::Close, .path = path, .key = file.key});
        return result;
    }
    int Closedir(DIR* dir) override {
        {
            std::lock_guard lock(m_mutex);
            m_open.erase(::dirfd(dir));
        }
        return PosixApi::Closedir(dir);
    }

    ssize_t Write(int fd, const void* buffer, size_t size) override {
        return DataCall(fd, [&] { return PosixApi::Write(fd, buffer, size); });
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        return DataCall(fd, [&] { return PosixApi::Pwrite(fd, buffer, size, offset); });
    }
    int Ftruncate(int fd, off_t length) override {
        return static_cast<int>(DataCall(fd, [&] { return PosixApi::Ftruncate(fd, length); }));
    }
    int Fsync(int fd) override {
        std::unique_lock lock(m_mutex);
        const auto file = Watched(fd);
        if (!file) {
            lock.unlock();
            return PosixApi::Fsync(fd);
        }
        const int result = PosixApi::Fsync(fd);
        if (result != 0) return result;
        if (file->folder) {
            m_ops.push_back({.kind = CrashOp::Kind::FsyncFolder, .path = PathOfFd(fd), .key = file->key});
        } else if (file->regular) {
            m_ops.push_back(
                {.kind = CrashOp::Kind::FsyncFile, .path = PathOfFd(fd), .bytes = ContentOf(fd), .key = file->key});
        }
        return result;
    }

    int Rename(const char* from, const char* to) override {
        return Move(AT_FDCWD, from, AT_FDCWD, to, 0, [&] { return PosixApi::Rename(from, to); });
    }
    int Renameat2(const char* from, const char* to, unsigned int flags) override {
        return Move(AT_FDCWD, from, AT_FDCWD, to, flags, [&] { return PosixApi::Renameat2(from, to, flags); });
    }
    int Renameat2At(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) override {
        return Move(fromDirFd, from, toDirFd, to, flags,
                    [&] { return PosixApi::Renameat2At(fromDirFd, from, toDirFd, to, flags); });
    }
    int Link(const char* from, const char* to) override {
        const std::string source = Resolve(AT_FDCWD, from);
        const std::string target = Resolve(AT_FDCWD, to);
        if (!Inside(target)) return PosixApi::Link(from, to);
        std::lock_guard lock(m_mutex);
        const int result = PosixApi::Link(from, to);
        if (result != 0) return result;
        if (Inside(source)) {
            m_ops.push_back({.kind = CrashOp::Kind::Link, .path = source, .to = target});
        } else {
            m_ops.push_back(Arrival(target));
        }
        return result;
    }
    int Symlink(const char* target, const char* linkPath) override {
        return NameCall(AT_FDCWD, linkPath, CrashOp::Kind::Symlink, target,
                        [&] { return PosixApi::Symlink(target, linkPath); });
    }
    int Mkdir(const char* path, mode_t mode) override {
        return NameCall(AT_FDCWD, path, CrashOp::Kind::Mkdir, "", [&] { return PosixApi::Mkdir(path, mode); });
    }
    int Unlink(const char* path) override {
        return NameCall(AT_FDCWD, path, CrashOp::Kind::Unlink, "", [&] { return PosixApi::Unlink(path); });
    }
    int Rmdir(const char* path) override {
        return NameCall(AT_FDCWD, path, CrashOp::Kind::Rmdir, "", [&] { return PosixApi::Rmdir(path); });
    }
    int Unlinkat(int dirFd, const char* path, int flags) override {
        const auto kind = (flags & AT_REMOVEDIR) != 0 ? CrashOp::Kind::Rmdir : CrashOp::Kind::Unlink;
        return NameCall(dirFd, path, kind, "", [&] { return PosixApi::Unlinkat(dirFd, path, flags); });
    }

private:
    struct OpenFile {
        ObjectKey key{};
        bool folder = false;
        bool regular = false;
        bool writable = false;
    };

    bool Inside(const std::string& path) const {
        for (const CrashRoot& root : m_roots) {
            if (path == root.path || path.starts_with(root.path + "/")) return true;
        }
        return false;
    }

    // Where a descriptor's file is now, from /proc ("... (deleted)" once unlinked).
    static std::string PathOfFd(int fd) {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    }

    // An absolute path with its folder resolved and its last name kept as given:
    // what a call that does not follow a last link acts on.
    static std::string Resolve(int dirFd, const char* path) {
        std::string full = path;
        if (full.empty() || full[0] != '/') {
            const std::string base = dirFd == AT_FDCWD ? std::filesystem::current_path().string() : PathOfFd(dirFd);
            full = base + "/" + full;
        }
        std::filesystem::path normal = std::filesystem::path(full).lexically_normal();
        if (!normal.has_filename()) normal = normal.parent_path();
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::canonical(normal.parent_path(), error);
        return ((error ? normal.parent_path() : folder) / normal.filename()).string();
    }

    // The watched file a descriptor names, or nothing when it lies outside the roots.
    std::optional<OpenFile> Watched(int fd) const {
        if (const auto found = m_open.find(fd); found != m_open.end()) return found->second;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !Inside(PathOfFd(fd))) return std::nullopt;
        return OpenFile{.key = KeyOf(info), .folder = S_ISDIR(info.st_mode), .regular = S_ISREG(info.st_mode)};
    }

    // What the file holds now, read through its descriptor (or a new one for a
    // descriptor opened only for writing).
    static std::string ContentOf(int fd) {
        std::string content;
        char buffer[65536];
        int from = fd;
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
            if (got < 0 && errno == EBADF && from == fd) {
                from = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
                if (from < 0) break;
                continue;
            }
            if (got <= 0) break;
            content.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
        if (from != fd && from >= 0) ::close(from);
        return content;
    }

    template <class Call>
    int Opened(int dirFd, const char* path, int flags, Call call) {
        const bool changes = (flags & (O_CREAT | O_TRUNC)) != 0;
        std::unique_lock lock(m_mutex, std::defer_lock);
        if (changes && Inside(Resolve(dirFd, path))) lock.lock();
        const int fd = call();
        if (fd < 0) return fd;
        if (!lock.owns_lock()) lock.lock();
        struct stat info {};
        const std::string at = PathOfFd(fd);
        if (::fstat(fd, &info) != 0 || !Inside(at)) {
            m_open.erase(fd);
            return fd;
        }
        const int access = flags & O_ACCMODE;
        m_open[fd] = {.key = KeyOf(info),
                      .folder = S_ISDIR(info.st_mode),
                      .regular = S_ISREG(info.st_mode),
                      .writable = (flags & O_PATH) == 0 && access != O_RDONLY};
        if (changes && S_ISREG(info.st_mode)) {
            m_ops.push_back(
                {.kind = CrashOp::Kind::Open, .path = at, .key = KeyOf(info), .truncates = (flags & O_TRUNC) != 0});
        }
        return fd;
    }

    template <class Call>
    ssize_t DataCall(int fd, Call call) {
        std::unique_lock lock(m_mutex);
        const auto file = Watched(fd);
        if (!file) {
            lock.unlock();
            return call();
        }
        const ssize_t result = call();
        if (result < 0) return result;
        // A run of writes to one file is one change: a cut between them leaves the same.
        const bool continues =
            !m_ops.empty() && m_ops.back().kind == CrashOp::Kind::Data && m_ops.back().key == file->key;
        if (!continues) m_ops.push_back({.kind = CrashOp::Kind::Data, .path = PathOfFd(fd), .key = file->key});
        return result;
    }

    template <class Call>
    int NameCall(int dirFd, const char* path, CrashOp::Kind kind, const std::string& bytes, Call call) {
        const std::string at = Resolve(dirFd, path);
        if (!Inside(at)) return call();
        std::lock_guard lock(m_mutex);
        const int result = call();
        if (result != 0) return result;
        CrashOp op{.kind = kind, .path = at, .bytes = bytes};
        struct stat info {};
        if (::lstat(at.c_str(), &info) == 0) op.key = KeyOf(info);
        m_ops.push_back(std::move(op));
        return result;
    }

    CrashOp Arrival(const std::string& path) const {
        CrashOp op{.kind = CrashOp::Kind::MoveIn, .path = path};
        std::map<ObjectKey, std::uint64_t> objects;
        ReadTreeInto(path, "", op.arrived, op.arrivedKeys, objects);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) op.key = KeyOf(info);
        // The arrival itself, which ReadTreeInto leaves out of the image.
        op.arrived[""] = {};
        op.arrivedKeys[""] = op.key;
        if (S_ISDIR(info.st_mode)) {
            op.arrived[""].kind = EntryKind::Folder;
        } else if (S_ISLNK(info.st_mode)) {
            op.arrived[""] = {.kind = EntryKind::Link, .bytes = std::filesystem::read_symlink(path).string()};
        } else {
            op.arrived[""].bytes = ReadWholeFile(path);
        }
        return op;
    }

    template <class Call>
    int Move(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags, Call call) {
        const std::string source = Resolve(fromDirFd, from);
        const std::string target = Resolve(toDirFd, to);
        const bool sourceInside = Inside(source);
        const bool targetInside = Inside(target);
        if (!sourceInside && !targetInside) return call();
        std::lock_guard lock(m_mutex);
        const int result = call();
        if (result != 0) return result;
        using Kind = CrashOp::Kind;
        if (sourceInside && targetInside) {
            const Kind kind = (flags & RENAME_EXCHANGE) != 0 ? Kind::Exchange : Kind::Rename;
            m_ops.push_back({.kind = kind, .path = source, .to = target});
        } else if ((flags & RENAME_EXCHANGE) != 0) {
            // One side is outside: the name inside now holds what came from there.
            const std::string& inside = sourceInside ? source : target;
            m_ops.push_back({.kind = Kind::MoveOut, .path = inside});
            m_ops.push_back(Arrival(inside));
        } else if (sourceInside) {
            m_ops.push_back({.kind = Kind::MoveOut, .path = source});
        } else {
            m_ops.push_back(Arrival(target));
        }
        return result;
    }

    CrashRoots m_roots;
    mutable std::mutex m_mutex;
    std::vector<CrashOp> m_ops;
    std::unordered_map<int, OpenFile> m_open;
};

}  // namespace varnel::testing
