#include "runs/rename_list.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include "runs/rename_undo.h"

namespace varnel {
namespace {

void ExpectSame(const RenameEntry& got, const RenameEntry& want, std::size_t index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(got.newName, want.newName);
    EXPECT_EQ(got.oldName, want.oldName);
    EXPECT_EQ(got.folder.str(), want.folder.str());
    EXPECT_EQ(got.isFolder, want.isFolder);
    const PathIdentity& a = got.identity;
    const PathIdentity& b = want.identity;
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.inode, b.inode);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.modified.tv_sec, b.modified.tv_sec);
    EXPECT_EQ(a.modified.tv_nsec, b.modified.tv_nsec);
    EXPECT_EQ(a.changed.tv_sec, b.changed.tv_sec);
    EXPECT_EQ(a.changed.tv_nsec, b.changed.tv_nsec);
    ASSERT_EQ(a.born.has_value(), b.born.has_value());
    if (a.born) {
        EXPECT_EQ(a.born->tv_sec, b.born->tv_sec);
        EXPECT_EQ(a.born->tv_nsec, b.born->tv_nsec);
    }
    EXPECT_EQ(a.known, b.known);
    EXPECT_EQ(a.isFolder, b.isFolder);
    EXPECT_EQ(a.inodeNumbersLast, b.inodeNumbersLast);
    EXPECT_EQ(a.deviceNumberLasts, b.deviceNumberLasts);
    EXPECT_EQ(a.fileSystem, b.fileSystem);
}

PathIdentity Identity(dev_t device, ino_t inode, std::int64_t size, timespec modified, timespec changed,
                      std::optional<timespec> born) {
    PathIdentity identity;
    identity.device = device;
    identity.inode = inode;
    identity.size = size;
    identity.modified = modified;
    identity.changed = changed;
    identity.born = born;
    identity.known = true;
    return identity;
}

// Entries of every kind a run records: names of any bytes and length, folders
// shared and not, identities of every file system and of any time.
std::vector<RenameEntry> EveryKindOfEntry() {
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    const SharedText photos("/home/用户/照片/");
    const SharedText other("/mnt/u盘/");
    std::vector<RenameEntry> entries;
    // A file on a disk keeping everything, an object never read.
    entries.push_back({"新名.jpg", "IMG_0001.jpg", photos, false,
                       Identity(makedev(8, 1), 123456, 2048, {1700000000, 123456789}, {1700000001, 999999999},
                                timespec{1600000000, 1})});
    entries.push_back({"b", "a", photos, false, PathIdentity{}});
    // Every byte, invalid UTF-8, empty, a name longer than a piece of the name store.
    entries.push_back({everyByte, "\xff\xfe\x80 old", other, true, PathIdentity{}});
    entries.push_back({"", std::string(70'000, 'n'), SharedText(std::string("/home/用户/照片/")), false,
                       Identity(1, 2, 3, {0, 0}, {0, 0}, std::nullopt)});
    entries.push_back({std::string(255, '\xe4'), std::string(300, 'o'), other, false, PathIdentity{}});
    // FUSE (numbers that do not last), btrfs (a device number that does not last).
    PathIdentity fuse = Identity(makedev(0, 55), 1, 10, {1, 2}, {3, 4}, std::nullopt);
    fuse.inodeNumbersLast = false;
    fuse.deviceNumberLasts = false;
    fuse.fileSystem = 7;
    entries.push_back({"fuse", "FUSE", other, false, fuse});
    PathIdentity btrfs =
        Identity(makedev(0, 44), ULLONG_MAX, LLONG_MAX, {-1, 5}, {-86400 * 365, 999999999}, timespec{-2, 0});
    btrfs.deviceNumberLasts = false;
    btrfs.isFolder = true;
    btrfs.fileSystem = 65535;
    entries.push_back({"dir", "DIR", photos, true, btrfs});
    // Times too far off for the compact form: kept whole.
    entries.push_back(
        {"far", "FAR", photos, false,
         Identity(makedev(8, 2), 9, -1, {LLONG_MAX, 999999999}, {LLONG_MIN, 0}, timespec{100'000'000'000, 7})});
    return entries;
}

TEST(RenameList, EveryFieldComesBackAsItWasPutIn) {
    const std::vector<RenameEntry> kinds = EveryKindOfEntry();
    // Enough to fill growing and full pieces of the entry and name stores.
    RenameList list;
    std::vector<RenameEntry> put;
    for (std::size_t i = 0; i < 10'000; ++i) {
        RenameEntry entry = kinds[i % kinds.size()];
        if (i % 3 == 0) entry.newName += std::to_string(i);
        if (i >= kinds.size() && entry.oldName.size() > 1000) entry.oldName = "short";  // the long one once
        list.push_back(entry);
        put.push_back(std::move(entry));
    }
    ASSERT_EQ(list.size(), put.size());
    for (std::size_t i = 0; i < put.size(); ++i) ExpectSame(list[i], put[i], i);
    std::size_t walked = 0;
    for (const RenameEntry& entry : list) ExpectSame(entry, put[walked], walked), ++walked;
    EXPECT_EQ(walked, put.size());

    // Identities read after the rename, into packed and whole entries, either way.
    for (std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{4095}, std::size_t{9999}}) {
        const PathIdentity identity = kinds[(i + 1) % kinds.size()].identity;
        list.SetIdentity(i, identity);
        put[i].identity = identity;
    }
    list.SetIdentity(8, kinds[7].identity);  // packed becomes whole
    put[8].identity = kinds[7].identity;
    for (std::size_t i = 0; i < put.size(); ++i) ExpectSame(list[i], put[i], i);

    // Copies stand alone; erased rows go, the others keep their order.
    RenameList copy = list;
    copy.EraseRows({0, 1, 4096, 9999});
    ASSERT_EQ(copy.size(), put.size() - 4);
    ExpectSame(copy[0], put[2], 2);
    ExpectSame(copy[4093], put[4095], 4095);
    ExpectSame(copy[4094], put[4097], 4097);
    ExpectSame(copy.back(), put[9998], 9998);
    ExpectSame(list.back(), put.back(), put.size() - 1);
    copy.insert(copy.end(), list.begin(), list.end());
    EXPECT_EQ(copy.size(), 2 * put.size() - 4);
    ExpectSame(copy.back(), put.back(), put.size() - 1);
    copy.clear();
    EXPECT_TRUE(copy.empty());
    copy.push_back(kinds[2]);
    ExpectSame(copy.front(), kinds[2], 0);
}

}  // namespace
}  // namespace varnel
