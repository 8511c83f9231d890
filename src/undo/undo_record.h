// What one execute run changed on disk, entry by entry, so that an undo can put it
// back: the record, the identities that tell undo whether a path still names what
// its run left, which records are kept and which kind a record is shown and undone
// as. The entry types are their task families' own (each names its kind), so a
// new undoable kind touches nothing here. Built on a run's worker, then handed to
// the UI thread with the run's result.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <time.h>

#include "platform/posix_api.h"
#include "undo/undo_kind.h"
#include "undo/undo_spool.h"
#include "utilities/error.h"

namespace varnel {

// What a path the run made or renamed was, so that undo touches it only while it
// is still that object. The change time is what nobody can set back: an edit that
// keeps size and modification time still moves it. The birth time, where the file
// system keeps one, tells a new file from an old one that had the same inode
// number. The numbers are trusted only as far as the file system keeps them
// (FileSystemFacts): where inode numbers do not last (FUSE, FAT, exFAT), the
// object is the one its path names with its type, size and modification time;
// where the device number does not last (btrfs, overlayfs), the file system is
// known by its lasting identity. An identity that was never read matches nothing.
struct PathIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};
    timespec changed{};
    std::optional<timespec> born;
    bool known = false;
    bool isFolder = false;
    // What the file system keeps (FileSystemFacts); trusted when not known.
    bool inodeNumbersLast = true;
    bool deviceNumberLasts = true;
    std::uint16_t fileSystem = 0;  // FileSystemFacts::key; 0: not known
};

// What a list row shows of a path an undo puts back, read in the same call as the
// path's identity (before the name goes back: that changes none of it), so that the
// list reads nothing again. Times are local OLE day counts, as the list keeps
// them. Not `read` for a symbolic link, whose row shows what the link leads to.
struct RestoredStatus {
    bool read = false;
    bool isFolder = false;
    std::int64_t size = 0;  // 0 for a folder
    std::optional<double> created;
    std::optional<double> modified;
    std::optional<double> accessed;
    std::optional<std::uint32_t> attributes;  // the attribute word, when it was asked for
};

// The identity of the path itself (a symbolic link is not followed).
std::expected<PathIdentity, Error> ReadPathIdentity(const std::string& path, PosixApi& os = SystemPosix());
// The same for `path` taken relative to the open folder `folderFd` (AT_FDCWD: as given).
std::expected<PathIdentity, Error> ReadPathIdentityAt(int folderFd, const char* path, PosixApi& os = SystemPosix());
// The same for `name` in `folder` (a folder path): relative to the folder held
// open as folderFd, or by the whole path when folderFd is -1.
std::expected<PathIdentity, Error> ReadNamedIdentity(int folderFd, const std::string& folder, const std::string& name,
                                                     PosixApi& os = SystemPosix());
// The same, and what a list row shows of it into `status` from the same status
// call; with `attributes`, the attribute word too (its stored part read relative to
// the folder).
std::expected<PathIdentity, Error> ReadListedIdentityAt(int folderFd, const char* path, bool attributes,
                                                        RestoredStatus& status, PosixApi& os = SystemPosix());
// The identity of the object a write through `path` reaches: a symbolic link is
// followed to its target, which is what a task that changes a file's content,
// times or mode changes.
std::expected<PathIdentity, Error> ReadObjectIdentity(const std::string& path, PosixApi& os = SystemPosix());
// The identity of the object open as `fd` (any descriptor, O_PATH too).
std::expected<PathIdentity, Error> ReadOpenIdentity(int fd, PosixApi& os = SystemPosix());
// Whether `now` is still, unchanged, the object the run made. A folder is matched as
// one object only (IsSameObject): its size and times change whenever an entry comes
// or goes.
bool MatchesIdentity(const PathIdentity& recorded, const PathIdentity& now);
// Whether `now` is the object `recorded` describes, whatever happened to its
// content, times or names since: file system, inode, type and birth time. Where
// the inode numbers do not last, a file is known by its size and modification
// time as well (read through the same path), a folder by its type alone.
bool IsSameObject(const PathIdentity& recorded, const PathIdentity& now);
// Whether that match rests on the object's numbers: they last there, or they are
// still the ones the run saw. When not (a file system whose inode numbers do not
// last gave the file others since), whatever removes the object needs its content
// to be known for what the run left (the bytes of the source of a copy) first.
bool KnownByNumbers(const PathIdentity& recorded, const PathIdentity& now);

// The objects one undo has put back so far, by device and inode, as it left
// them. An earlier entry of the same object (a file listed twice, under two names
// or through a link) finds it changed since its run, by that undo: it is still
// the run's object, untouched by anyone else, while it is exactly as the undo
// left it. Belongs to one undo.
class UndoneObjects {
public:
    // Whether `now` is the object `recorded` describes as its run left it, or an
    // object this undo has put back, unchanged since.
    bool AsLeft(const PathIdentity& recorded, const PathIdentity& now) const;
    // What the undo left, read after its last write to the object.
    void Note(const PathIdentity& now);
    // The same, read again from `path` (a link followed).
    void NoteObjectAt(const std::string& path, PosixApi& os = SystemPosix());

private:
    std::map<std::pair<dev_t, ino_t>, PathIdentity> m_left;
};

struct CreatedPath {
    std::string path;
    PathIdentity identity;
};

// Appends the paths a step created, each with its identity as it is now (one that
// cannot be read stays unknown, so undo leaves that path alone).
void AppendCreatedPaths(std::vector<CreatedPath>& list, const std::vector<std::string>& paths,
                        PosixApi& os = SystemPosix());

// What a run wrote into a file, so that undo acts on it only while the file still
// holds exactly that and never over an edit made since.
struct WrittenContent {
    std::int64_t size = 0;
    std::string digest;  // ContentDigest of the written bytes
};

// The digest a content entry keeps of the bytes a run wrote (SHA-1, hex).
std::string ContentDigest(std::string_view bytes);
// The ContentDigest of what the file at `path` holds, read in chunks.
std::expected<std::string, Error> FileContentDigest(const std::string& path, PosixApi& os = SystemPosix());
// What `bytes` are, as an entry keeps what its run wrote.
WrittenContent WrittenContentOf(std::string_view bytes);
// Whether the regular file at `path` (a link followed) holds exactly `written`.
bool HoldsWrittenContent(const std::string& path, const WrittenContent& written, PosixApi& os = SystemPosix());
// Why an entry was left alone: what its path names now is not what its run left.
inline constexpr const char* kUndoChangedReason = "文件在更改后已被改变";
// Why an entry was left alone whose object its run could not read (the file system
// failed it): nothing tells whether what its path names now is that object.
inline constexpr const char* kUndoUnknownIdentityReason = "操作时未能读取文件标识，无法确认仍是原来的文件，未撤销";
// Why a file a run made was not removed where the file system cannot tell it by
// its numbers and its bytes could not be shown to be those the run wrote.
inline constexpr const char* kUndoUnprovenReason = "无法确认文件内容仍是操作所写入的，未删除";

// An entry type names its kind (`static constexpr UndoKind kKind`; one type per
// kind) and the path it acts on, as a member `path` or `UndoPath()`. One that holds spooled data (an old
// content, a removed file) lets go of it in `ReleaseSpooledData()`.
template <typename Entry>
concept UndoEntry = requires(const Entry& entry) {
    { Entry::kKind } -> std::convertible_to<UndoKind>;
};

// How a record keeps the entries of a kind: a std::vector, unless the entry type
// names a list of its own (`using List = ...`), one that keeps many entries in
// less room and hands each out as an Entry value. Such a list offers what the
// record and the families use of a vector: size, empty, clear, reserve,
// push_back, operator[] and front by value, begin and end, and EraseRows(rows)
// (sorted, unique, in range). A family's own list may also hold what its run
// did for the whole record beside the entries (the transfers' mode and the
// folders a run made on the way): it then says in `std::size_t BesideEntries()
// const` how many things its kind's undo takes back beside them, which keep the
// record and count in the undo's progress.
template <typename Entry>
struct UndoEntryListOf {
    using Type = std::vector<Entry>;
};
template <typename Entry>
requires requires { typename Entry::List; }
struct UndoEntryListOf<Entry> {
    using Type = typename Entry::List;
};
template <typename Entry>
using UndoEntryList = typename UndoEntryListOf<Entry>::Type;

template <UndoEntry Entry>
std::string UndoEntryPath(const Entry& entry) {
    if constexpr (requires { entry.path; }) {
        return entry.path;
    } else {
        return entry.UndoPath();
    }
}

// What one run changed: per kind, its entries in the order of the rows (every
// list grows at its end, one entry per change) and what the kind's family keeps
// beside them. The
// lists are shared between copies of a record until one of them changes a list,
// which then gets a list of its own: copying a record into the history costs
// nothing, and every copy stays independent. Copies live on one thread; a record
// goes to another thread by moving it there.
class UndoRecord {
public:
    // The entries of Entry's kind, an empty list made on first use. The reference
    // is not kept across a copy of the record: the copy shares the list until one
    // of them asks here again.
    template <UndoEntry Entry>
    UndoEntryList<Entry>& Entries() {
        if (std::shared_ptr<List>* held = Held(Entry::kKind)) return Typed<Entry>(Own(*held));
        auto made = std::make_shared<ListOf<Entry>>();
        UndoEntryList<Entry>& entries = made->entries;
        m_lists.push_back(std::move(made));
        return entries;
    }
    // The entries of Entry's kind; an empty list when there are none.
    template <UndoEntry Entry>
    const UndoEntryList<Entry>& Entries() const {
        static const UndoEntryList<Entry> kNone;
        const List* list = Find(Entry::kKind);
        return list && *list->type == typeid(Entry) ? Typed<Entry>(*list) : kNone;
    }
    // The entries of `kind` when they are Entry's; nullptr when the record holds
    // none or holds another type under that kind.
    template <UndoEntry Entry>
    UndoEntryList<Entry>* EntriesOf(UndoKind kind) {
        std::shared_ptr<List>* held = Held(kind);
        if (!held || *(*held)->type != typeid(Entry)) return nullptr;
        return &Typed<Entry>(Own(*held));
    }

    // How many entries of `kind` the record holds (what its list keeps beside them
    // not counted).
    std::size_t Count(UndoKind kind) const;
    // How many things `kind`'s undo takes back beside its entries (BesideEntries).
    std::size_t CountBeside(UndoKind kind) const;
    // The kinds it holds entries of, or anything beside them, in the order they
    // were first recorded.
    std::vector<UndoKind> Kinds() const;
    // The path entry `row` of `kind` acts on; "" past the last.
    std::string EntryPath(UndoKind kind, std::size_t row) const;
    // Removes the entries of `kind` at `rows` (sorted, unique, in range).
    void EraseEntries(UndoKind kind, const std::vector<std::size_t>& rows);

private:
    friend void ReleaseSpooledData(UndoRecord& record);

    struct List {
        virtual ~List() = default;
        UndoKind kind = nullptr;
        const std::type_info* type = nullptr;
        bool holdsSpool = false;
        virtual std::size_t Size() const = 0;
        virtual std::size_t Beside() const = 0;
        virtual std::shared_ptr<List> Clone() const = 0;
        virtual std::string Path(std::size_t row) const = 0;
        virtual void Erase(const std::vector<std::size_t>& rows) = 0;
        virtual void Release() = 0;
    };
    template <UndoEntry Entry>
    struct ListOf final : List {
        ListOf() {
            kind = Entry::kKind;
            type = &typeid(Entry);
            holdsSpool = requires(Entry & entry) { entry.ReleaseSpooledData(); };
        }
        UndoEntryList<Entry> entries;
        std::size_t Size() const override { return entries.size(); }
        std::size_t Beside() const override {
            if constexpr (requires { entries.BesideEntries(); }) {
                return entries.BesideEntries();
            } else {
                return 0;
            }
        }
        std::shared_ptr<List> Clone() const override { return std::make_shared<ListOf>(*this); }
        std::string Path(std::size_t row) const override {
            return row < entries.size() ? UndoEntryPath(entries[row]) : std::string();
        }
        void Erase(const std::vector<std::size_t>& rows) override {
            if constexpr (requires { entries.EraseRows(rows); }) {
                entries.EraseRows(rows);
            } else {
                std::size_t out = 0;
                auto next = rows.begin();
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    if (next != rows.end() && *next == i) {
                        ++next;
                        continue;
                    }
                    if (out != i) entries[out] = std::move(entries[i]);
                    ++out;
                }
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(out), entries.end());
            }
        }
        void Release() override {
            if constexpr (requires(Entry & entry) { entry.ReleaseSpooledData(); }) {
                for (Entry& entry : entries) entry.ReleaseSpooledData();
            }
        }
    };
    template <UndoEntry Entry>
    static UndoEntryList<Entry>& Typed(List& list) {
        return static_cast<ListOf<Entry>&>(list).entries;
    }
    template <UndoEntry Entry>
    static const UndoEntryList<Entry>& Typed(const List& list) {
        return static_cast<const ListOf<Entry>&>(list).entries;
    }
    const List* Find(UndoKind kind) const;
    std::shared_ptr<List>* Held(UndoKind kind);
    // The list, copied first when another record shares it.
    static List& Own(std::shared_ptr<List>& held);

    std::vector<std::shared_ptr<List>> m_lists;
};

// Lets go of the record's data in the undo spool (old contents, removed sources,
// the large old tags and shortcuts the families keep): a record that has been
// undone is never replayed again, and its spool files go as soon as no other copy
// holds them.
void ReleaseSpooledData(UndoRecord& record);

// Whether the record is kept in the history at the end of its run: it holds any
// change, what a list keeps beside its entries included (the folders a run made
// can only be removed through the record).
bool HoldsChange(const UndoRecord& record);

// Whether it holds entries of `kind`, or anything its list keeps beside them.
bool HasEntries(const UndoRecord& record, UndoKind kind);
// The kind of the lowest rank in `order` it holds entries of; nothing when none.
std::optional<UndoKind> FirstUndoKind(const UndoRecord& record, UndoOrder order);
// "变更路径", "文件改名", ...
std::string_view UndoKindName(UndoKind kind);

}  // namespace varnel
