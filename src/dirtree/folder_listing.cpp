/*
 * Lists the subfolders of one folder for the tree. ForEachSubfolder opens the folder as a
 * directory descriptor and passes each entry through KindOfEntry, so only folders reach its
 * callback. ListSubfolders collects their names and link flags, then gives each child an expand
 * flag: children on a network mount, by IsOnRemoteMount, are assumed to have subfolders, and the
 * others are probed with HasSubfolder. The names are then put in display order by
 * SortNamesForDisplay.
 */
#include "dirtree/folder_listing.h"

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <unicode/ucol.h>

#include "platform/folder_entries.h"
#include "platform/owned_fd.h"

namespace varnel {

namespace {

// Joins without doubling the separator: folder "/" and name "usr" give "/usr", "/home/a" and "b"
// give "/home/a/b", and an empty folder gives "/b".
std::string ChildPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Reads the folder's entries, calling `onFolder` with each subfolder until it
// returns false.
template <typename OnFolder>
void ForEachSubfolder(const std::string& folder, PosixApi& os, OnFolder onFolder) {
    (void)ForEachFolderEntry(OwnedFd(os.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), os), os,
                             [&](const dirent& entry, int folderFd) {
                                 const EntryKind kind = KindOfEntry(entry, folderFd, os);
                                 // A non-folder returns true so the walk goes on; for a folder,
                                 // the callback's answer decides whether reading continues.
                                 return !kind.isFolder || onFolder(std::string_view(entry.d_name), kind.isLink);
                             });
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

}  // namespace

bool IsOnRemoteMount(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* mount = FindMountOf(mounts, path);
    return mount != nullptr && IsRemoteFileSystem(mount->fsType);
}

bool HasSubfolder(const std::string& folder, PosixApi& os) {
    bool found = false;
    ForEachSubfolder(folder, os, [&found](std::string_view, bool) {
        found = true;
        // Returning false ends the walk at the first subfolder, so a large folder is not read to
        // its end.
        return false;
    });
    return found;
}

void SortNamesForDisplay(std::vector<SubfolderEntry>& entries, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(locale, &status));
    auto less = [&](const SubfolderEntry& a, const SubfolderEntry& b) {
        if (collator) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            const UCollationResult order =
                ucol_strcollUTF8(collator.get(), a.name.data(), static_cast<int32_t>(a.name.size()), b.name.data(),
                                 static_cast<int32_t>(b.name.size()), &compareStatus);
            // When comparing fails or the collator calls two names equal, byte order decides, so
            // distinct names still get a fixed order.
            if (U_SUCCESS(compareStatus) && order != UCOL_EQUAL) return order == UCOL_LESS;
        }
        return a.name < b.name;
    };
    // The lambda reads `collator` only when called, so resetting it after a failed open sends
    // every comparison to byte order.
    if (U_FAILURE(status)) collator.reset();
    std::sort(entries.begin(), entries.end(), less);
}

std::vector<SubfolderEntry> ListSubfolders(const std::string& folder, const std::vector<MountEntry>& mounts,
                                           PosixApi& os) {
    std::vector<SubfolderEntry> entries;
    ForEachSubfolder(folder, os, [&entries](std::string_view name, bool isLink) {
        entries.push_back(SubfolderEntry{std::string(name), isLink, false});
        return true;
    });
    for (SubfolderEntry& entry : entries) {
        const std::string path = ChildPath(folder, entry.name);
        // A child on a network mount is not opened at all; its expand flag is simply set.
        entry.hasSubfolders = IsOnRemoteMount(mounts, path) || HasSubfolder(path, os);
    }
    SortNamesForDisplay(entries);
    return entries;
}

}  // namespace varnel
