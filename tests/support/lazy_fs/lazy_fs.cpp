// varnel_lazy_fs: a FUSE file system for the durability tests that forgets, at a
// power cut, everything that was never synced, as a disk's cache does when the
// power goes. A test mounts it, runs the program's own functions on it, cuts the
// power and mounts what is left to see what a machine would find afterwards.
//
//   varnel_lazy_fs <image folder> <mount point> [--fail-reads-from <offset>]
//
// It serves the tree of the image folder from memory and keeps two states of it:
// what programs see now, and what is durable. A file's bytes become durable at
// fsync(2) or fdatasync(2) of that file (never at close); a folder's entries (the
// names it holds and the objects they name: made, removed, renamed away or into it,
// linked) become durable only at fsync(2) of that folder (FUSE's fsyncdir). Mode,
// owner and times are kept simply: they always last, with the object. Symbolic
// links keep their target from the start. No extended attributes (ENOTSUP, as on
// many shares).
//
// With --fail-reads-from, the medium fails: every read of a file that reaches the
// byte at <offset> or past it answers EIO (the whole read, as a disk's failing
// sector does; never a short read, which the kernel would take for the file's
// end), while the file's size and times stay as they are.
//
// Control:
//   SIGUSR2  the failing medium recovers: reads answer again.
//   SIGUSR1  the power cut: the server stops answering, writes ONLY the durable
//            state into the image folder (replacing what it held), unmounts and
//            exits 0. Mounting the image again shows what survived.
//   SIGTERM, SIGINT or an unmount from outside: a clean unmount, which writes the
//            state as programs saw it last, as a file system's unmount does.
//
// In the durable state an object may be reachable under no name (it is dropped, as
// a check of the disk would put it aside) or a folder under two names (it is
// written under the first found). Runs on one thread: no locks.
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct Node {
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec atime{}, mtime{}, ctime{};
    nlink_t names = 0;  // the names it has now
    // A file's bytes, or a link's target.
    std::string data, durableData;
    // A folder's entries.
    std::map<std::string, std::shared_ptr<Node>> entries, durableEntries;
};
using NodePtr = std::shared_ptr<Node>;

struct Open {
    NodePtr node;
};

std::shared_ptr<Node> g_root;
ino_t g_lastIno = 0;
fuse* g_fuse = nullptr;
volatile sig_atomic_t g_cut = 0;
// Where reads begin to fail (--fail-reads-from); -1: they never do.
long long g_readsFailFrom = -1;
volatile sig_atomic_t g_recovered = 0;

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

NodePtr MakeNode(mode_t mode) {
    auto node = std::make_shared<Node>();
    node->ino = ++g_lastIno;
    node->mode = mode;
    const fuse_context* context = fuse_get_context();
    node->uid = context ? context->uid : getuid();
    node->gid = context ? context->gid : getgid();
    node->atime = node->mtime = node->ctime = Now();
    return node;
}

void Touch(Node& folder) { folder.mtime = folder.ctime = Now(); }

// The object a path names now, or nullptr.
NodePtr Find(const char* path) {
    NodePtr node = g_root;
    for (const auto& part : std::filesystem::path(path).relative_path()) {
        if (!S_ISDIR(node->mode)) return nullptr;
        const auto found = node->entries.find(part.string());
        if (found == node->entries.end()) return nullptr;
        node = found->second;
    }
    return node;
}

// The folder a path's last name would be in, and that name.
NodePtr FindParent(const char* path, std::string& name) {
    const std::filesystem::path p(path);
    name = p.filename().string();
    NodePtr folder = Find(p.parent_path().c_str());
    return folder && S_ISDIR(folder->mode) ? folder : nullptr;
}

NodePtr Opened(const fuse_file_info* fi) { return reinterpret_cast<Open*>(fi->fh)->node; }

NodePtr NodeOf(const char* path, const fuse_file_info* fi) { return fi && fi->fh ? Opened(fi) : Find(path); }

// A new name in its folder for a new object.
int AddNew(const char* path, const NodePtr& node) {
    std::string name;
    const NodePtr folder = FindParent(path, name);
    if (!folder) return -ENOENT;
    if (folder->entries.contains(name)) return -EEXIST;
    folder->entries[name] = node;
    node->names = 1;
    Touch(*folder);
    return 0;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    const NodePtr node = NodeOf(path, fi);
    if (!node) return -ENOENT;
    *st = {};
    st->st_ino = node->ino;
    st->st_mode = node->mode;
    st->st_nlink = node->names;
    if (S_ISDIR(node->mode)) {
        st->st_nlink = 2;
        for (const auto& [name, child] : node->entries) st->st_nlink += S_ISDIR(child->mode) ? 1 : 0;
    }
    st->st_uid = node->uid;
    st->st_gid = node->gid;
    st->st_size = static_cast<off_t>(S_ISDIR(node->mode) ? 4096 : node->data.size());
    st->st_blksize = 4096;
    st->st_blocks = (st->st_size + 511) / 512;
    st->st_atim = node->atime;
    st->st_mtim = node->mtime;
    st->st_ctim = node->ctime;
    return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
    const NodePtr node = Find(path);
    if (!node) return -ENOENT;
    if (!S_ISLNK(node->mode)) return -EINVAL;
    std::snprintf(buffer, size, "%s", node->data.c_str());
    return 0;
}

int MakeFolder(const char* path, mode_t mode) { return AddNew(path, MakeNode(S_IFDIR | (mode & 07777))); }

int MakeLink(const char* target, const char* path) {
    const NodePtr node = MakeNode(S_IFLNK | 0777);
    node->data = node->durableData = target;
    return AddNew(path, node);
}

int Remove(const char* path, bool folder) {
    std::string name;
    const NodePtr parent = FindParent(path, name);
    if (!parent || !parent->entries.contains(name)) return -ENOENT;
    const auto found = parent->entries.find(name);
    const NodePtr node = found->second;
    if (folder && !S_ISDIR(node->mode)) return -ENOTDIR;
    if (!folder && S_ISDIR(node->mode)) return -EISDIR;
    if (folder && !node->entries.empty()) return -ENOTEMPTY;
    parent->entries.erase(found);
    --node->names;
    node->ctime = Now();
    Touch(*parent);
    return 0;
}

int Unlink(const char* path) { return Remove(path, false); }
int RemoveFolder(const char* path) { return Remove(path, true); }

int Rename(const char* from, const char* to, unsigned int flags) {
    if (flags & ~RENAME_NOREPLACE) return -EINVAL;
    std::string fromName;
    std::string toName;
    const NodePtr fromFolder = FindParent(from, fromName);
    const NodePtr toFolder = FindParent(to, toName);
    if (!fromFolder || !toFolder || !fromFolder->entries.contains(fromName)) return -ENOENT;
    const NodePtr node = fromFolder->entries[fromName];
    const auto there = toFolder->entries.find(toName);
    if (there != toFolder->entries.end()) {
        const NodePtr old = there->second;
        if (flags & RENAME_NOREPLACE) return -EEXIST;
        if (old == node) return 0;
        if (S_ISDIR(node->mode) && !S_ISDIR(old->mode)) return -ENOTDIR;
        if (!S_ISDIR(node->mode) && S_ISDIR(old->mode)) return -EISDIR;
        if (S_ISDIR(old->mode) && !old->entries.empty()) return -ENOTEMPTY;
        --old->names;
        old->ctime = Now();
    }
    fromFolder->entries.erase(fromName);
    toFolder->entries[toName] = node;
    node->ctime = Now();
    Touch(*fromFolder);
    Touch(*toFolder);
    return 0;
}

int HardLink(const char* from, const char* to) {
    const NodePtr node = Find(from);
    if (!node) return -ENOENT;
    if (S_ISDIR(node->mode)) return -EPERM;
    std::string name;
    const NodePtr folder = FindParent(to, name);
    if (!folder) return -ENOENT;
    if (folder->entries.contains(name)) return -EEXIST;
    folder->entries[name] = node;
    ++node->names;
    node->ctime = Now();
    Touch(*folder);
    return 0;
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    const NodePtr node = NodeOf(path, fi);
    if (!node) return -ENOENT;
    node->mode = (node->mode & S_IFMT) | (mode & 07777);
    node->ctime = Now();
    return 0;
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    const NodePtr node = NodeOf(path, fi);
    if (!node) return -ENOENT;
    if (uid != static_cast<uid_t>(-1)) node->uid = uid;
    if (gid != static_cast<gid_t>(-1)) node->gid = gid;
    node->ctime = Now();
    return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    const NodePtr node = NodeOf(path, fi);
    if (!node) return -ENOENT;
    if (S_ISDIR(node->mode)) return -EISDIR;
    node->data.resize(static_cast<size_t>(size));
    node->mtime = node->ctime = Now();
    return 0;
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
    const NodePtr node = NodeOf(path, fi);
    if (!node) return -ENOENT;
    const timespec now = Now();
    const auto set = [&](timespec& field, const timespec& given) {
        if (given.tv_nsec == UTIME_OMIT) return;
        field = given.tv_nsec == UTIME_NOW ? now : given;
    };
    set(node->atime, times ? times[0] : timespec{0, UTIME_NOW});
    set(node->mtime, times ? times[1] : timespec{0, UTIME_NOW});
    node->ctime = now;
    return 0;
}

int OpenFile(const char* path, fuse_file_info* fi) {
    const NodePtr node = Find(path);
    if (!node) return -ENOENT;
    fi->fh = reinterpret_cast<uint64_t>(new Open{node});
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    const NodePtr node = MakeNode(S_IFREG | (mode & 07777));
    if (const int made = AddNew(path, node); made != 0) return made;
    fi->fh = reinterpret_cast<uint64_t>(new Open{node});
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    if (g_readsFailFrom >= 0 && !g_recovered && offset + static_cast<long long>(size) > g_readsFailFrom) return -EIO;
    const std::string& data = Opened(fi)->data;
    if (static_cast<size_t>(offset) >= data.size()) return 0;
    const size_t count = std::min(size, data.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, data.data() + offset, count);
    return static_cast<int>(count);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const NodePtr node = Opened(fi);
    if (node->data.size() < static_cast<size_t>(offset) + size) node->data.resize(static_cast<size_t>(offset) + size);
    std::memcpy(node->data.data() + offset, buffer, size);
    node->mtime = node->ctime = Now();
    return static_cast<int>(size);
}

int Release(const char*, fuse_file_info* fi) {
    delete reinterpret_cast<Open*>(fi->fh);
    return 0;
}

// The one place a file's bytes become durable.
int SyncFile(const char*, int, fuse_file_info* fi) {
    const NodePtr node = Opened(fi);
    node->durableData = node->data;
    return 0;
}

// The one place a folder's names become durable.
int SyncFolder(const char*, int, fuse_file_info* fi) {
    const NodePtr node = Opened(fi);
    node->durableEntries = node->entries;
    return 0;
}

int OpenFolder(const char* path, fuse_file_info* fi) {
    const NodePtr node = Find(path);
    if (!node) return -ENOENT;
    if (!S_ISDIR(node->mode)) return -ENOTDIR;
    fi->fh = reinterpret_cast<uint64_t>(new Open{node});
    return 0;
}

int ReadFolder(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const auto& [name, child] : Opened(fi)->entries) fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int FileSystemStatus(const char*, struct statvfs* st) {
    *st = {};
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = st->f_bfree = st->f_bavail = 1 << 20;
    st->f_files = st->f_ffree = 1 << 20;
    st->f_namemax = 255;
    return 0;
}

void* Init(fuse_conn_info*, fuse_config* config) {
    // Every lookup and status read reaches this server: nothing the kernel keeps
    // can hide what was lost or made.
    config->entry_timeout = config->attr_timeout = config->negative_timeout = 0;
    config->use_ino = 1;
    // Calls on open files come by handle: an object still open after its last name
    // went needs no hidden name of its own.
    config->nullpath_ok = 1;
    config->hard_remove = 1;
    return nullptr;
}

// --- The image folder ---

void ReadStatus(Node& node, const struct stat& st) {
    node.mode = st.st_mode;
    node.uid = st.st_uid;
    node.gid = st.st_gid;
    node.atime = st.st_atim;
    node.mtime = st.st_mtim;
    node.ctime = st.st_ctim;
}

// Loads the folder `path` into `folder`; two names of one file stay one object.
bool Load(const std::string& path, Node& folder, std::map<std::pair<dev_t, ino_t>, NodePtr>& seen) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        const std::string child = entry.path().string();
        struct stat st {};
        if (lstat(child.c_str(), &st) != 0) return false;
        NodePtr& node = seen[{st.st_dev, st.st_ino}];
        if (node && !S_ISDIR(st.st_mode)) {
            ++node->names;
        } else {
            node = std::make_shared<Node>();
            node->ino = ++g_lastIno;
            node->names = 1;
            ReadStatus(*node, st);
            if (S_ISREG(st.st_mode)) {
                FILE* in = std::fopen(child.c_str(), "rb");
                if (!in) return false;
                // Read in one go where the size says how much: a large file loads fast.
                node->data.resize(static_cast<size_t>(st.st_size));
                node->data.resize(std::fread(node->data.data(), 1, node->data.size(), in));
                char buffer[65536];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) node->data.append(buffer, n);
                std::fclose(in);
            } else if (S_ISLNK(st.st_mode)) {
                node->data = std::filesystem::read_symlink(child).string();
            } else if (S_ISDIR(st.st_mode)) {
                if (!Load(child, *node, seen)) return false;
            } else {
                continue;  // devices, pipes and sockets are not served
            }
            node->durableData = node->data;
        }
        folder.entries[entry.path().filename().string()] = node;
    }
    folder.durableEntries = folder.entries;
    return true;
}

void KeepStatus(const std::string& path, const Node& node) {
    if (lchown(path.c_str(), node.uid, node.gid) != 0) std::perror(path.c_str());
    if (!S_ISLNK(node.mode) && chmod(path.c_str(), node.mode & 07777) != 0) std::perror(path.c_str());
    const timespec times[2] = {node.atime, node.mtime};
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) std::perror(path.c_str());
}

// Writes the folder's entries (the durable ones, or those seen now) below `path`.
bool Save(const std::string& path, const Node& folder, bool durable,
          std::unordered_map<const Node*, std::string>& seen) {
    for (const auto& [name, node] : durable ? folder.durableEntries : folder.entries) {
        const std::string child = path + "/" + name;
        const auto [written, first] = seen.emplace(node.get(), child);
        if (!first) {
            if (!S_ISDIR(node->mode) && link(written->second.c_str(), child.c_str()) != 0) return false;
            continue;
        }
        const std::string& data = durable ? node->durableData : node->data;
        if (S_ISDIR(node->mode)) {
            if (mkdir(child.c_str(), 0700) != 0 || !Save(child, *node, durable, seen)) return false;
        } else if (S_ISLNK(node->mode)) {
            if (symlink(data.c_str(), child.c_str()) != 0) return false;
        } else {
            FILE* out = std::fopen(child.c_str(), "wbx");
            if (!out) return false;
            const bool whole = std::fwrite(data.data(), 1, data.size(), out) == data.size();
            if (std::fclose(out) != 0 || !whole) return false;
        }
        KeepStatus(child, *node);
    }
    return true;
}

bool WriteImage(const std::string& image, bool durable) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(image, error)) {
        std::filesystem::remove_all(entry.path(), error);
        if (error) return false;
    }
    std::unordered_map<const Node*, std::string> seen{{g_root.get(), image}};
    if (error || !Save(image, *g_root, durable, seen)) return false;
    KeepStatus(image, *g_root);
    return true;
}

void OnRecovery(int) { g_recovered = 1; }

void OnPowerCut(int) {
    g_cut = 1;
    if (g_fuse) fuse_exit(g_fuse);
}

}  // namespace

// A power cut ends the server with what the kernel still held open (handles, and
// libfuse's own records of them) never released, as on a machine whose power
// went: a sanitizer build of the server has no leaks to report about that.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[3], "--fail-reads-from") == 0) {
        g_readsFailFrom = std::atoll(argv[4]);
    } else if (argc != 3) {
        std::fprintf(stderr, "usage: %s <image folder> <mount point> [--fail-reads-from <offset>]\n", argv[0]);
        return 2;
    }
    const std::string image = argv[1];
    struct stat st {};
    if (stat(image.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: not a folder\n", image.c_str());
        return 2;
    }
    g_root = std::make_shared<Node>();
    g_root->ino = ++g_lastIno;
    g_root->names = 1;
    ReadStatus(*g_root, st);
    std::map<std::pair<dev_t, ino_t>, NodePtr> seen;
    if (!Load(image, *g_root, seen)) {
        std::fprintf(stderr, "%s: could not be read\n", image.c_str());
        return 1;
    }

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mkdir = MakeFolder;
    ops.unlink = Unlink;
    ops.rmdir = RemoveFolder;
    ops.symlink = MakeLink;
    ops.rename = Rename;
    ops.link = HardLink;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.open = OpenFile;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = FileSystemStatus;
    ops.release = Release;
    ops.fsync = SyncFile;
    ops.opendir = OpenFolder;
    ops.readdir = ReadFolder;
    ops.releasedir = Release;
    ops.fsyncdir = SyncFolder;
    ops.init = Init;
    ops.create = Create;
    ops.utimens = SetTimes;

    char program[] = "varnel_lazy_fs";
    char optionFlag[] = "-o";
    char options[] = "default_permissions,fsname=lazyfs,subtype=lazyfs";
    char* arguments[] = {program, optionFlag, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, arguments);
    // What parsing the options added to them goes when the server does.
    const struct ArgsOwner {
        fuse_args* args;
        ~ArgsOwner() { fuse_opt_free_args(args); }
    } argsOwner{&args};
    g_fuse = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!g_fuse) return 1;
    // The controls are heard before the mount appears, so that a cut can never
    // find the server without them. No SA_RESTART: the signal breaks the wait for
    // the kernel's next request.
    fuse_session* session = fuse_get_session(g_fuse);
    fuse_set_signal_handlers(session);
    struct sigaction cut {};
    cut.sa_handler = OnPowerCut;
    sigemptyset(&cut.sa_mask);
    sigaction(SIGUSR1, &cut, nullptr);
    struct sigaction recovery {};
    recovery.sa_handler = OnRecovery;
    sigemptyset(&recovery.sa_mask);
    recovery.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &recovery, nullptr);
    if (fuse_mount(g_fuse, argv[2]) != 0) {
        std::fprintf(stderr, "%s: could not mount\n", argv[2]);
        return 1;
    }

    fuse_loop(g_fuse);

    // From here on the power is off: another signal changes nothing.
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGUSR1);
    sigaddset(&quiet, SIGTERM);
    sigaddset(&quiet, SIGINT);
    sigprocmask(SIG_BLOCK, &quiet, nullptr);
    fuse_remove_signal_handlers(session);
    const bool written = WriteImage(image, g_cut != 0);
    if (!written) std::perror(image.c_str());
    fuse_unmount(g_fuse);
    fuse_destroy(g_fuse);
    return written ? 0 : 1;
}
