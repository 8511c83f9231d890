/*
 * Packs each rename entry into a fixed 56-byte Packed record, held in pieces of entries found by
 * PlaceOf, with both names written length-prefixed into separate character pieces and folders and
 * devices replaced by indexes into tables kept once per list. Times are stored as signed
 * nanoseconds since 1970 and turned back into timespec on reading. An entry whose times, device
 * index or name piece do not fit is stored whole in a side vector, its Packed record flagged
 * kWhole and pointing there. Reading through operator[], iterators, front and back decodes a fresh
 * RenameEntry through Store::Get, and SetIdentity rewrites a record in place or moves it to the
 * side vector.
 */
#include "runs/rename_list.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "runs/rename_undo.h"

namespace varnel {

namespace {

constexpr std::int64_t kNanos = 1'000'000'000;
// Seconds whose nanosecond count still fits 64 bits (about 292 years either side of 1970).
constexpr std::int64_t kSecondsLimit = std::numeric_limits<std::int64_t>::max() / kNanos - 1;

// Entries are kept in pieces that double from 16 entries up to 4096, so a small
// record holds little room it does not use and a large one is never copied as it grows.
constexpr std::size_t kFirstPiece = 16;
constexpr std::size_t kLargestPiece = 4096;
constexpr unsigned kGrowingPieces = 9;  // 16, 32, ... 4096
// The entries the nine growing pieces hold together: 16 × (2^9 − 1) = 8176; from that index on
// every piece holds 4096.
constexpr std::size_t kInGrowingPieces = kFirstPiece * ((std::size_t{1} << kGrowingPieces) - 1);

std::size_t PieceSize(std::size_t piece) { return piece < kGrowingPieces ? kFirstPiece << piece : kLargestPiece; }

// The piece and the place in it of entry `index`.
std::pair<std::size_t, std::size_t> PlaceOf(std::size_t index) {
    if (index < kInGrowingPieces) {
        // Piece p starts at 16 × (2^p − 1), so the piece is one less than the bit width of
        // index/16 + 1: index 50 gives 50/16 + 1 = 4, width 3, piece 2, which starts at 48, so
        // place 2.
        const std::size_t piece = static_cast<std::size_t>(std::bit_width(index / kFirstPiece + 1)) - 1;
        return {piece, index - kFirstPiece * ((std::size_t{1} << piece) - 1)};
    }
    // Past the growing pieces the split is plain division: index 8176 + 5000 lands in piece 10 at
    // place 904.
    const std::size_t beyond = index - kInGrowingPieces;
    return {kGrowingPieces + beyond / kLargestPiece, beyond % kLargestPiece};
}

// Names are kept in pieces that double from 256 bytes up to 64 KiB.
constexpr std::size_t kFirstNames = 256;
constexpr std::size_t kLargestNames = 64 * 1024;

bool ToNanos(const timespec& time, std::int64_t& nanos) {
    // Rejects a nanosecond field out of range and any second count whose product with 10^9, plus
    // the nanoseconds, would overflow 64 bits; the caller then keeps the entry whole.
    if (time.tv_nsec < 0 || time.tv_nsec >= kNanos) return false;
    if (time.tv_sec > kSecondsLimit || time.tv_sec < -kSecondsLimit) return false;
    nanos = static_cast<std::int64_t>(time.tv_sec) * kNanos + time.tv_nsec;
    return true;
}

timespec FromNanos(std::int64_t nanos) {
    std::int64_t seconds = nanos / kNanos;
    std::int64_t rest = nanos % kNanos;
    // Division truncates toward zero, so a negative remainder is moved down one second to keep it
    // in [0, 10^9): −1 ns becomes −1 s plus 999999999 ns.
    if (rest < 0) {
        rest += kNanos;
        --seconds;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

// Seven bits per byte, low bits first, the top bit set on every byte but the last: 300 is written
// as 0xAC 0x02, and a length under 128 takes one byte.
void PutLength(std::string& out, std::size_t length) {
    while (length >= 0x80) {
        out.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
}

// Reads until a byte without the top bit, with no end bound, and leaves `at` just past the length,
// so it must only be given bytes PutLength wrote.
std::size_t TakeLength(const char*& at) {
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return length;
    }
}

// kRowIsFolder describes the row, kObjectIsFolder the object the identity was read from; only the
// former survives a new identity.
enum Flag : std::uint8_t {
    kKnown = 1,
    kObjectIsFolder = 2,
    kInodeNumbersLast = 4,
    kDeviceNumberLasts = 8,
    kHasBirth = 16,
    kRowIsFolder = 32,
    kWhole = 64,  // kept whole beside the others: `names` is its index there
};

}  // namespace

// The 64-bit members come first, so the fields take 55 bytes and one byte of tail padding makes
// 56, which push_back checks.
struct RenameList::Packed {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970
    std::int64_t changed = 0;
    std::int64_t born = 0;
    std::uint32_t names = 0;  // where both names start in their piece
    std::uint32_t folder = 0;
    std::uint16_t namesPiece = 0;
    std::uint16_t device = 0;
    std::uint16_t fileSystem = 0;
    std::uint8_t flags = 0;
};

struct RenameList::Store {
    std::vector<std::unique_ptr<Packed[]>> pieces;
    std::vector<std::unique_ptr<char[]>> names;
    std::size_t namesRoom = 0;  // of the last names piece
    std::size_t namesUsed = 0;
    std::vector<SharedText> folders;
    // By their text, which the folders above hold.
    std::unordered_map<std::string_view, std::uint32_t> folderIndex;
    std::vector<dev_t> devices;
    std::unordered_map<dev_t, std::uint16_t> deviceIndex;
    std::vector<RenameEntry> whole;
    std::string scratch;

    Packed& At(std::size_t index) {
        const auto [piece, place] = PlaceOf(index);
        return pieces[piece][place];
    }

    // Consecutive entries of one folder share one SharedText, so comparing data pointers with the
    // last folder skips the hash lookup; otherwise equal texts from separate SharedTexts still
    // share one index.
    std::uint32_t FolderIndex(const SharedText& folder) {
        if (!folders.empty() && folders.back().data() == folder.data()) {
            return static_cast<std::uint32_t>(folders.size() - 1);
        }
        if (const auto found = folderIndex.find(folder.str()); found != folderIndex.end()) return found->second;
        const auto index = static_cast<std::uint32_t>(folders.size());
        folders.push_back(folder);
        folderIndex.emplace(folders.back().str(), index);
        return index;
    }

    // The device's index; false when the indexes are used up.
    bool DeviceIndex(dev_t device, std::uint16_t& index) {
        if (const auto found = deviceIndex.find(device); found != deviceIndex.end()) {
            index = found->second;
            return true;
        }
        // Indexes run from 0 to 65535 to fit Packed::device; once 65536 devices are held, a new
        // one fails and its entry is kept whole.
        if (devices.size() > std::numeric_limits<std::uint16_t>::max()) return false;
        index = static_cast<std::uint16_t>(devices.size());
        devices.push_back(device);
        deviceIndex.emplace(device, index);
        return true;
    }

    // Stores both names; false when the pieces are used up.
    bool PutNames(const std::string& newName, const std::string& oldName, Packed& packed) {
        scratch.clear();
        PutLength(scratch, newName.size());
        scratch.append(newName);
        PutLength(scratch, oldName.size());
        scratch.append(oldName);
        // A new piece is started when the pair does not fit what is left of the last one; the rest
        // of the old piece stays unused.
        if (names.empty() || namesRoom - namesUsed < scratch.size()) {
            // The piece index must fit the 16-bit namesPiece, so at most 65536 pieces are made.
            if (names.size() > std::numeric_limits<std::uint16_t>::max()) return false;
            // Pieces grow 256, 512, and so on, and from the ninth on stay at 64 KiB; a pair larger
            // than that gets a piece of exactly its own size.
            const std::size_t grown = std::min(kFirstNames << std::min<std::size_t>(names.size(), 16), kLargestNames);
            namesRoom = std::max(grown, scratch.size());
            names.push_back(std::make_unique_for_overwrite<char[]>(namesRoom));
            namesUsed = 0;
        }
        std::memcpy(names.back().get() + namesUsed, scratch.data(), scratch.size());
        packed.namesPiece = static_cast<std::uint16_t>(names.size() - 1);
        packed.names = static_cast<std::uint32_t>(namesUsed);
        namesUsed += scratch.size();
        return true;
    }

    // The identity into `packed`; false when it does not fit.
    bool PutIdentity(const PathIdentity& identity, Packed& packed) {
        std::uint16_t device = 0;
        std::int64_t born = 0;
        // A failure here may leave modified or changed already overwritten in `packed`, which is
        // why SetIdentity keeps a copy of the record before calling this.
        if (!ToNanos(identity.modified, packed.modified) || !ToNanos(identity.changed, packed.changed) ||
            (identity.born && !ToNanos(*identity.born, born)) || !DeviceIndex(identity.device, device)) {
            return false;
        }
        packed.inode = identity.inode;
        packed.size = identity.size;
        packed.born = born;
        packed.device = device;
        packed.fileSystem = identity.fileSystem;
        // Clears every identity flag but the row's own kRowIsFolder, so an identity set again
        // inherits nothing from the one before.
        packed.flags = static_cast<std::uint8_t>(packed.flags & kRowIsFolder);
        if (identity.known) packed.flags |= kKnown;
        if (identity.isFolder) packed.flags |= kObjectIsFolder;
        if (identity.inodeNumbersLast) packed.flags |= kInodeNumbersLast;
        if (identity.deviceNumberLasts) packed.flags |= kDeviceNumberLasts;
        if (identity.born) packed.flags |= kHasBirth;
        return true;
    }

    // For a kWhole record the names field is reused as the index into `whole`; the other fields
    // are zeroed.
    void PutWhole(RenameEntry entry, Packed& packed) {
        packed = {};
        packed.flags = kWhole;
        packed.names = static_cast<std::uint32_t>(whole.size());
        whole.push_back(std::move(entry));
    }

    RenameEntry Get(const Packed& packed) const {
        if (packed.flags & kWhole) return whole[packed.names];
        RenameEntry entry;
        // The names field is a byte offset into piece namesPiece, where the new name's length and
        // text come first, then the old name's.
        const char* at = names[packed.namesPiece].get() + packed.names;
        std::size_t length = TakeLength(at);
        entry.newName.assign(at, length);
        at += length;
        length = TakeLength(at);
        entry.oldName.assign(at, length);
        entry.folder = folders[packed.folder];
        entry.isFolder = (packed.flags & kRowIsFolder) != 0;
        PathIdentity& identity = entry.identity;
        identity.device = devices.empty() ? 0 : devices[packed.device];
        identity.inode = static_cast<ino_t>(packed.inode);
        identity.size = packed.size;
        identity.modified = FromNanos(packed.modified);
        identity.changed = FromNanos(packed.changed);
        if (packed.flags & kHasBirth) identity.born = FromNanos(packed.born);
        identity.known = (packed.flags & kKnown) != 0;
        identity.isFolder = (packed.flags & kObjectIsFolder) != 0;
        identity.inodeNumbersLast = (packed.flags & kInodeNumbersLast) != 0;
        identity.deviceNumberLasts = (packed.flags & kDeviceNumberLasts) != 0;
        identity.fileSystem = packed.fileSystem;
        return entry;
    }
};

RenameList::RenameList() = default;
RenameList::RenameList(RenameList&&) noexcept = default;
RenameList& RenameList::operator=(RenameList&&) noexcept = default;
RenameList::~RenameList() = default;

// Copies entry by entry through decoding and push_back, so names left unused by SetIdentity are
// not carried over.
RenameList::RenameList(const RenameList& other) {
    for (std::size_t i = 0; i < other.size(); ++i) push_back(other[i]);
}

RenameList& RenameList::operator=(const RenameList& other) {
    if (this != &other) {
        // Copying into a local first leaves *this untouched if the copy throws.
        RenameList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void RenameList::clear() {
    // Dropping the whole store also frees the folder and device tables; the next push_back builds
    // a new one.
    m_store.reset();
    m_count = 0;
}

void RenameList::push_back(const RenameEntry& entry) {
    static_assert(sizeof(Packed) == 56);
    if (!m_store) m_store = std::make_unique<Store>();
    Store& store = *m_store;
    const auto [piece, place] = PlaceOf(m_count);
    // Entries are only appended, so the piece needed is at most one past the last; make_unique
    // value-initialises its records.
    if (piece == store.pieces.size()) store.pieces.push_back(std::make_unique<Packed[]>(PieceSize(piece)));
    Packed& packed = store.pieces[piece][place];
    packed = {};
    packed.folder = store.FolderIndex(entry.folder);
    // Set before PutIdentity, which keeps only this bit of the flags.
    if (entry.isFolder) packed.flags = kRowIsFolder;
    // PutNames runs only after the identity fits, so an entry kept whole writes no names into the
    // pieces.
    if (!store.PutIdentity(entry.identity, packed) || !store.PutNames(entry.newName, entry.oldName, packed)) {
        store.PutWhole(entry, packed);
    }
    ++m_count;
}

RenameEntry RenameList::operator[](std::size_t index) const {
    const auto [piece, place] = PlaceOf(index);
    // Needs index < size(): there is no bounds check, and an empty list may have no store.
    return m_store->Get(m_store->pieces[piece][place]);
}

// front and back need a non-empty list.
RenameEntry RenameList::front() const { return (*this)[0]; }
RenameEntry RenameList::back() const { return (*this)[m_count - 1]; }

void RenameList::SetIdentity(std::size_t index, const PathIdentity& identity) {
    Packed& packed = m_store->At(index);
    if (packed.flags & kWhole) {
        m_store->whole[packed.names].identity = identity;
        return;
    }
    // PutIdentity may fail after writing some fields, so the old record is decoded from this copy.
    const Packed before = packed;
    if (m_store->PutIdentity(identity, packed)) return;
    // Kept whole from now on; its names stay where they were, unused.
    RenameEntry entry = m_store->Get(before);
    entry.identity = identity;
    m_store->PutWhole(std::move(entry), packed);
}

void RenameList::EraseRows(const std::vector<std::size_t>& rows) {
    RenameList kept;
    auto next = rows.begin();
    for (std::size_t i = 0; i < m_count; ++i) {
        // One pass over the list with `rows` advancing beside it; kept entries are renumbered:
        // erasing rows 1 and 3 of five keeps 0, 2 and 4 as 0, 1 and 2.
        if (next != rows.end() && *next == i) {
            ++next;
            continue;
        }
        kept.push_back((*this)[i]);
    }
    *this = std::move(kept);
}

// Each dereference decodes a new RenameEntry by value, so changing it does not change the list.
RenameEntry RenameList::const_iterator::operator*() const { return (*m_list)[m_index]; }

}  // namespace varnel
