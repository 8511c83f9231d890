/*
 * Keeps the folder tree that sits beside the file list. It has four roots (desktop, drives, system
 * folders, virtual folders), and their children are read on demand: most at once, and folders on
 * remote mounts through a listing request that is handed out and later applied. Parents own their
 * nodes, and each node carries its row and a parent pointer. Node ids and virtual-folder slot ids
 * come from one counter. Structural changes are announced to the observer in begin/end pairs, and
 * flag changes through Changed, so that a view model can follow them. The mount snapshot taken
 * when the drives are listed decides which folders count as remote. Virtual folders live as slots
 * that are saved to the tree file after each edit, while system folder paths come from the
 * registry object.
 */
#include "dirtree/directory_tree.h"

#include <algorithm>

#include "platform/xdg_paths.h"
#include "settings/registry_store.h"
#include "utilities/char_forms.h"
#include "utilities/path_routines.h"

namespace varnel {

// Empty for the four roots. The checks below use it to tell an entry under the system folders from
// one under the virtual folders.
std::optional<NodeKind> TreeNode::ParentKind() const {
    return m_parent != nullptr ? std::optional(m_parent->m_kind) : std::nullopt;
}

bool TreeNode::IsVirtualEntry() const { return m_kind == NodeKind::Entry && ParentKind() == NodeKind::VirtualFolders; }

bool TreeNode::IsSystemEntry() const { return m_kind == NodeKind::Entry && ParentKind() == NodeKind::SystemFolders; }

// Both files sit in the settings folder. The mounts are not read here but through the callback,
// each time the drives root is filled.
DirectoryTreeSetup DefaultDirectoryTreeSetup() {
    DirectoryTreeSetup setup;
    const std::string folder = WithTrailingSlash(SettingsFolder());
    setup.treeFile = folder + kTreeFileName;
    setup.registryFile = folder + kRegistryFileName;
    setup.homeFolder = HomeFolder();
    setup.readMounts = [] { return ReadMountSnapshot(); };
    setup.os = &SystemPosix();
    return setup;
}

// A null os in the setup falls back to the system calls. Each loaded virtual folder takes its slot
// id from the node counter, so a slot id never equals the id of a node made by this tree.
DirectoryTree::DirectoryTree(DirectoryTreeSetup setup)
    : m_setup(std::move(setup)),
      m_os(m_setup.os != nullptr ? m_setup.os : &SystemPosix()),
      m_home(m_setup.homeFolder),
      m_systems(m_setup.registryFile, *m_os) {
    for (VirtualFolderRecord& record : LoadVirtualFolders(m_setup.treeFile, m_home, *m_os)) {
        m_virtualFolders.push_back(VirtualSlot{++m_nextId, std::move(record)});
    }
}

DirectoryTree::~DirectoryTree() {
    // Only what is not on disk yet: a write at every exit would put back records
    // that another instance has changed since.
    if (m_unsaved) (void)SaveVirtualFolders();
}

// Ids only grow, so an id held by a background listing can never name a newer node once its own
// node is gone.
std::unique_ptr<TreeNode> DirectoryTree::MakeNode(NodeKind kind, std::string text, TreeNode* parent) {
    auto node = std::make_unique<TreeNode>();
    node->m_kind = kind;
    node->m_text = std::move(text);
    node->m_parent = parent;
    node->m_id = ++m_nextId;
    return node;
}

void DirectoryTree::Changed(TreeNode& node) {
    if (m_observer != nullptr) m_observer->Changed(node);
}

// The observer sees only the reset: it is detached while the roots are filled, so the inserts and
// changes made by Fill are not announced inside the reset. The desktop is not filled here; only
// its expand flag is set, so it is read on demand.
void DirectoryTree::RebuildTree() {
    if (m_observer != nullptr) m_observer->BeginReset();
    m_roots.clear();
    m_roots.push_back(MakeNode(NodeKind::Desktop, "桌面", nullptr));
    m_roots.push_back(MakeNode(NodeKind::Computer, "我的电脑", nullptr));
    m_roots.push_back(MakeNode(NodeKind::SystemFolders, "系统夹", nullptr));
    m_roots.push_back(MakeNode(NodeKind::VirtualFolders, "虚拟夹", nullptr));
    for (std::size_t row = 0; row < m_roots.size(); ++row) {
        m_roots[row]->m_row = static_cast<int>(row);
    }
    // The three roots that are not folders are filled at once (the drives first:
    // they read the mount table); nothing is announced until the reset is over.
    TreeObserver* observer = m_observer;
    m_observer = nullptr;
    for (NodeKind kind : {NodeKind::Computer, NodeKind::SystemFolders, NodeKind::VirtualFolders}) {
        Fill(*RootOf(kind));
    }
    TreeNode* desktop = RootOf(NodeKind::Desktop);
    const auto desktopPath = m_systems.Path(kDesktopFolderIndex);
    desktop->m_mayHaveChildren = desktopPath && OffersChildren(*desktopPath);
    m_observer = observer;
    if (m_observer != nullptr) m_observer->EndReset();
}

TreeNode* DirectoryTree::RootOf(NodeKind kind) const {
    for (const auto& root : m_roots) {
        if (root->m_kind == kind) return root.get();
    }
    return nullptr;
}

template <typename Visit>
void DirectoryTree::ForEachNode(Visit visit) const {
    std::vector<TreeNode*> stack;
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TreeNode* node = stack.back();
        stack.pop_back();
        visit(*node);
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
}

// Visits the whole loaded tree without stopping early; ids are unique, so at most one node
// matches. The result is null when the node was removed or never read.
TreeNode* DirectoryTree::FindNode(std::uint64_t id) const {
    TreeNode* found = nullptr;
    ForEachNode([&](TreeNode& node) {
        if (node.m_id == id) found = &node;
    });
    return found;
}

// A folder builds its path from its parent's: a folder "b" under a folder "a" under a drive
// mounted at /mnt gives /mnt/a/b. Any ancestor without a path, such as an unavailable system
// folder, leaves every folder below it without one.
std::optional<std::string> DirectoryTree::GetItemPath(const TreeNode* node) {
    if (node == nullptr) return std::nullopt;
    switch (node->m_kind) {
        case NodeKind::Computer:
        case NodeKind::SystemFolders:
        case NodeKind::VirtualFolders: return std::nullopt;
        case NodeKind::Desktop: return m_systems.Path(kDesktopFolderIndex);
        case NodeKind::Drive: return node->m_drive ? std::optional(node->m_drive->mountPoint) : std::nullopt;
        case NodeKind::Entry:
            if (node->IsSystemEntry()) return m_systems.Path(node->m_systemIndex);
            if (const VirtualFolderRecord* record = RecordOf(*node)) return record->path;
            return std::nullopt;
        case NodeKind::Folder: break;
    }
    auto parent = GetItemPath(node->m_parent);
    if (!parent) return std::nullopt;
    return WithTrailingSlash(*parent).append(node->m_text);
}

// A folder on a remote mount is offered as expandable without looking inside it; any other folder
// is checked for a subfolder.
bool DirectoryTree::OffersChildren(const std::string& folder) const {
    return IsOnRemoteMount(m_snapshot.mounts, folder) || HasSubfolder(folder, *m_os);
}

// Stat follows links, so a link to a folder counts as a folder and a dangling link does not.
bool DirectoryTree::IsExistingFolder(const std::string& path) const {
    struct stat info {};
    return m_os->Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Marks the parent read even when nothing arrives. An empty result clears the expand flag and
// announces a change rather than an insert. New children go after the existing ones: a parent with
// 3 children given 2 more announces rows 3 to 4.
void DirectoryTree::InsertChildren(TreeNode& parent, std::vector<std::unique_ptr<TreeNode>> children) {
    parent.m_childrenRead = true;
    if (children.empty()) {
        parent.m_mayHaveChildren = false;
        Changed(parent);
        return;
    }
    parent.m_mayHaveChildren = true;
    const int first = parent.ChildCount();
    const int last = first + static_cast<int>(children.size()) - 1;
    if (m_observer != nullptr) m_observer->BeginInsert(parent, first, last);
    for (auto& child : children) {
        child->m_parent = &parent;
        child->m_row = parent.ChildCount();
        parent.m_children.push_back(std::move(child));
    }
    if (m_observer != nullptr) m_observer->EndInsert();
}

// An empty parent is not announced, since its range would run from 0 to -1.
void DirectoryTree::RemoveChildren(TreeNode& parent) {
    if (parent.m_children.empty()) return;
    if (m_observer != nullptr) m_observer->BeginRemove(parent, 0, parent.ChildCount() - 1);
    parent.m_children.clear();
    if (m_observer != nullptr) m_observer->EndRemove();
}

// Remote drives are offered as expandable without probing. Each node keeps its own copy of the
// drive, which supplies its path and label.
std::vector<std::unique_ptr<TreeNode>> DirectoryTree::DriveNodes(TreeNode& parent) {
    std::vector<std::unique_ptr<TreeNode>> nodes;
    for (const Drive& drive : m_snapshot.drives) {
        auto node = MakeNode(NodeKind::Drive, DriveDisplayText(drive), &parent);
        node->m_mayHaveChildren = drive.remote || HasSubfolder(drive.mountPoint, *m_os);
        node->m_drive = drive;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// System folders are numbered from 1 to kSystemFolderCount. One whose path the registry does not
// give is shown unavailable and is never expandable.
std::vector<std::unique_ptr<TreeNode>> DirectoryTree::SystemFolderNodes(TreeNode& parent) {
    std::vector<std::unique_ptr<TreeNode>> nodes;
    for (int index = 1; index <= kSystemFolderCount; ++index) {
        auto node = MakeNode(NodeKind::Entry, std::string(SystemFolderName(index)), &parent);
        node->m_systemIndex = index;
        const auto path = m_systems.Path(index);
        node->m_unavailable = !path;
        node->m_mayHaveChildren = path && OffersChildren(*path);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The node finds its slot by id rather than by pointer, because the slots move when the vector
// grows or an element is erased.
std::unique_ptr<TreeNode> DirectoryTree::VirtualFolderNode(TreeNode& parent, const VirtualSlot& slot) {
    auto node = MakeNode(NodeKind::Entry, slot.record.name, &parent);
    node->m_recordId = slot.id;
    node->m_unavailable = !IsExistingFolder(slot.record.path);
    node->m_mayHaveChildren = !node->m_unavailable && OffersChildren(slot.record.path);
    return node;
}

std::vector<std::unique_ptr<TreeNode>> DirectoryTree::VirtualFolderNodes(TreeNode& parent) {
    std::vector<std::unique_ptr<TreeNode>> nodes;
    for (const VirtualSlot& slot : m_virtualFolders) nodes.push_back(VirtualFolderNode(parent, slot));
    return nodes;
}

std::vector<std::unique_ptr<TreeNode>> DirectoryTree::FolderNodes(TreeNode& parent,
                                                                  const std::vector<SubfolderEntry>& entries) {
    std::vector<std::unique_ptr<TreeNode>> nodes;
    for (const SubfolderEntry& entry : entries) {
        auto node = MakeNode(NodeKind::Folder, entry.name, &parent);
        node->m_isLink = entry.isLink;
        node->m_mayHaveChildren = entry.hasSubfolders;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The drives root re-reads the mount table on every fill and replaces the snapshot that the other
// nodes consult; without a reader, the snapshot becomes empty. Any other node is listed at once on
// the calling thread, including folders on remote mounts. A node without a path is marked read
// with no children.
void DirectoryTree::Fill(TreeNode& node) {
    switch (node.m_kind) {
        case NodeKind::Computer:
            m_snapshot = m_setup.readMounts ? m_setup.readMounts() : MountSnapshot{};
            InsertChildren(node, DriveNodes(node));
            return;
        case NodeKind::SystemFolders: InsertChildren(node, SystemFolderNodes(node)); return;
        case NodeKind::VirtualFolders: InsertChildren(node, VirtualFolderNodes(node)); return;
        default: break;
    }
    const auto path = GetItemPath(&node);
    if (!path) {
        InsertChildren(node, {});
        return;
    }
    InsertChildren(node, FolderNodes(node, ListSubfolders(*path, m_snapshot.mounts, *m_os)));
}

// A pending background listing (a non-zero ticket) blocks a second fetch until its result is
// applied or dropped.
bool DirectoryTree::CanFetchMore(const TreeNode& node) const {
    return !node.m_childrenRead && node.m_mayHaveChildren && node.m_listingTicket == 0;
}

// Clearing the ticket makes any listing still under way stale, so ApplyBackgroundListing drops its
// result. A virtual entry's availability is checked again, because its target may have appeared or
// vanished since the node was made.
void DirectoryTree::RefreshItem(TreeNode& node, bool onlyIfNotFilled) {
    if (onlyIfNotFilled && node.m_childrenRead) return;
    node.m_listingTicket = 0;
    RemoveChildren(node);
    node.m_childrenRead = false;
    if (node.IsVirtualEntry()) {
        if (const VirtualFolderRecord* record = RecordOf(node)) {
            const bool unavailable = !IsExistingFolder(record->path);
            if (unavailable != node.m_unavailable) {
                node.m_unavailable = unavailable;
                Changed(node);
            }
        }
    }
    Fill(node);
}

// Only drives marked remote, and paths under a remote mount of the current snapshot, are listed in
// the background; the three roots that hold no folders never are.
bool DirectoryTree::ListsInBackground(const TreeNode& node) {
    switch (node.m_kind) {
        case NodeKind::Computer:
        case NodeKind::SystemFolders:
        case NodeKind::VirtualFolders: return false;
        case NodeKind::Drive: return node.m_drive && node.m_drive->remote;
        default: break;
    }
    const auto path = GetItemPath(&node);
    return path && IsOnRemoteMount(m_snapshot.mounts, *path);
}

// Returns nothing when the children are already read or a listing is pending. A node without a
// path is settled at once as empty. The ticket taken here must come back with the result.
std::optional<ListingRequest> DirectoryTree::BeginBackgroundListing(TreeNode& node) {
    if (node.m_childrenRead || node.m_listingTicket != 0) return std::nullopt;
    const auto path = GetItemPath(&node);
    if (!path) {
        InsertChildren(node, {});
        return std::nullopt;
    }
    node.m_listingTicket = ++m_nextTicket;
    return ListingRequest{node.m_id, node.m_listingTicket, *path, m_snapshot.mounts};
}

// The node may have been deleted (not found) or refreshed or listed again (its ticket differs);
// either way the result is stale and dropped. If the children were read some other way in the
// meantime, for example when AddFolderChild filled the node, the result is dropped rather than
// added a second time.
void DirectoryTree::ApplyBackgroundListing(const ListingRequest& request, std::vector<SubfolderEntry> entries) {
    TreeNode* node = FindNode(request.nodeId);
    if (node == nullptr || node->m_listingTicket != request.ticket) return;
    node->m_listingTicket = 0;
    if (node->m_childrenRead) return;
    InsertChildren(*node, FolderNodes(*node, entries));
}

// Returns the node a path starts from together with that node's own path, so the caller walks only
// the rest. The desktop takes precedence whenever its path leads to the target.
std::pair<TreeNode*, std::string> DirectoryTree::FindAnchor(const std::string& path) {
    if (TreeNode* desktop = RootOf(NodeKind::Desktop)) {
        if (auto desktopPath = GetItemPath(desktop); desktopPath && IsPathPrefix(*desktopPath, path)) {
            return {desktop, *desktopPath};
        }
    }
    // The virtual folders first, then the system folders, then the drives; within
    // each group the longest leading path wins, the later node on a tie.
    for (NodeKind rootKind : {NodeKind::VirtualFolders, NodeKind::SystemFolders, NodeKind::Computer}) {
        TreeNode* root = RootOf(rootKind);
        if (root == nullptr) continue;
        TreeNode* best = nullptr;
        std::string bestPath;
        for (const auto& child : root->m_children) {
            auto childPath = GetItemPath(child.get());
            if (childPath && IsPathPrefix(*childPath, path) &&
                (best == nullptr || childPath->size() >= bestPath.size())) {
                best = child.get();
                bestPath = std::move(*childPath);
            }
        }
        if (best != nullptr) return {best, bestPath};
    }
    return {nullptr, {}};
}

// An exact name match beats one that differs only in ASCII case. Children not yet read are read
// once. Children read earlier are re-read once, and only when the name is missing, so a folder
// made since then is still found.
TreeNode* DirectoryTree::FindOrReadChild(TreeNode& node, std::string_view name) {
    auto match = [&]() -> TreeNode* {
        for (const auto& child : node.m_children) {
            if (child->m_text == name) return child.get();
        }
        for (const auto& child : node.m_children) {
            if (EqualsIgnoringAsciiCase(child->m_text, name)) return child.get();
        }
        return nullptr;
    };
    const bool readBefore = node.m_childrenRead;
    if (!readBefore) RefreshItem(node, true);
    if (TreeNode* found = match()) return found;
    if (!readBefore) return nullptr;
    // The children were read earlier and the folder may have changed since.
    RefreshItem(node, false);
    return match();
}

GoToResult DirectoryTree::GoToPath(std::string_view requested, bool keepChecks) {
    // Trailing slashes are trimmed, but "/" itself is kept. Relative paths and paths that do not
    // exist give an empty result. A file leads to its folder: /home/u/a.txt goes to /home/u.
    std::string path(requested);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path[0] != '/') return {};
    struct stat info {};
    if (m_os->Stat(path.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode)) {
        path = GetParentOfPath(path);
        if (path.empty()) path.push_back('/');
    }
    // From the anchor, each component is looked up in turn. For example, anchor /mnt and path
    // /mnt/a/b leave /a/b, whose empty first component is skipped. A missing component stops the
    // walk with a null node, and the result's flag is still set.
    auto [node, anchorPath] = FindAnchor(path);
    if (node != nullptr) {
        std::string_view rest = std::string_view(path).substr(anchorPath.size());
        while (node != nullptr && !rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view component = rest.substr(0, slash);
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
            if (component.empty() || component == ".") continue;
            node = FindOrReadChild(*node, component);
        }
    }
    // Without keepChecks every check mark is cleared, and the node reached, if there is one,
    // becomes the only one checked.
    if (!keepChecks) CheckOnlyItem(node);
    return {true, node};
}

void DirectoryTree::SetChecked(TreeNode& node, bool checked) {
    if (node.m_checked == checked) return;
    node.m_checked = checked;
    Changed(node);
}

void DirectoryTree::CheckOnlyItem(TreeNode* only) {
    for (TreeNode* node : GetCheckedItems()) SetChecked(*node, false);
    if (only != nullptr) SetChecked(*only, true);
}

std::vector<TreeNode*> DirectoryTree::GetCheckedItems() const {
    std::vector<TreeNode*> checked;
    ForEachNode([&](TreeNode& node) {
        if (node.m_checked) checked.push_back(&node);
    });
    return checked;
}

// Checked nodes without a path, such as the drives root, add nothing.
std::vector<std::string> DirectoryTree::CheckedFolderPaths() {
    std::vector<std::string> paths;
    for (TreeNode* node : GetCheckedItems()) {
        if (auto path = GetItemPath(node)) paths.push_back(std::move(*path));
    }
    return paths;
}

// The new folder is marked read so that it is not listed. It is appended after the existing
// children, not sorted into place.
TreeNode* DirectoryTree::AddFolderChild(TreeNode& parent, std::string name) {
    auto node = MakeNode(NodeKind::Folder, std::move(name), &parent);
    node->m_childrenRead = true;
    TreeNode* added = node.get();
    std::vector<std::unique_ptr<TreeNode>> children;
    children.push_back(std::move(node));
    InsertChildren(parent, std::move(children));
    return added;
}

void DirectoryTree::SetNodeText(TreeNode& node, std::string text) {
    node.m_text = std::move(text);
    Changed(node);
}

// Roots cannot be deleted. The row is copied first because erase destroys the node. The rows after
// it are renumbered so that each still equals the child's index, and a parent left empty loses its
// expand flag.
void DirectoryTree::DeleteNode(TreeNode& node) {
    TreeNode* parent = node.m_parent;
    if (parent == nullptr) return;
    const int row = node.m_row;
    if (m_observer != nullptr) m_observer->BeginRemove(*parent, row, row);
    parent->m_children.erase(parent->m_children.begin() + row);
    for (int i = row; i < parent->ChildCount(); ++i) parent->Child(i)->m_row = i;
    if (m_observer != nullptr) m_observer->EndRemove();
    if (parent->m_children.empty()) {
        parent->m_mayHaveChildren = false;
        Changed(*parent);
    }
}

const Drive* DirectoryTree::DriveOf(const TreeNode& node) const { return node.m_drive ? &*node.m_drive : nullptr; }

// Nodes that are not drives are left unchanged; a drive's shown text is rebuilt with its new
// label.
void DirectoryTree::SetDriveLabel(TreeNode& node, std::string label) {
    if (!node.m_drive) return;
    node.m_drive->label = std::move(label);
    SetNodeText(node, DriveDisplayText(*node.m_drive));
}

// Only entries under the virtual folders root have a slot; it is found by id through a linear
// search.
DirectoryTree::VirtualSlot* DirectoryTree::SlotOf(const TreeNode& node) {
    if (!node.IsVirtualEntry()) return nullptr;
    for (VirtualSlot& slot : m_virtualFolders) {
        if (slot.id == node.m_recordId) return &slot;
    }
    return nullptr;
}

// SlotOf modifies nothing, so calling it through const_cast leaves this method read-only in
// effect.
const VirtualFolderRecord* DirectoryTree::RecordOf(const TreeNode& node) const {
    VirtualSlot* slot = const_cast<DirectoryTree*>(this)->SlotOf(node);
    return slot != nullptr ? &slot->record : nullptr;
}

std::vector<VirtualFolderRecord> DirectoryTree::VirtualFolders() const {
    std::vector<VirtualFolderRecord> records;
    for (const VirtualSlot& slot : m_virtualFolders) records.push_back(slot.record);
    return records;
}

// A failed save leaves m_unsaved set so that the destructor tries again; a later successful save
// clears it.
std::expected<void, Error> DirectoryTree::SaveVirtualFolders() {
    auto saved = varnel::SaveVirtualFolders(m_setup.treeFile, VirtualFolders(), *m_os);
    m_unsaved = !saved.has_value();
    return saved;
}

// An unnamed folder takes the last component of its path. The slot is kept even when the save
// fails. A node is added only when the root's children were already read; otherwise the record
// appears when the root is filled, and the returned node is null.
std::pair<TreeNode*, std::expected<void, Error>> DirectoryTree::AddVirtualFolder(VirtualFolderRecord record) {
    if (record.name.empty()) record.name = GetLastPathComponent(record.path);
    m_virtualFolders.push_back(VirtualSlot{++m_nextId, std::move(record)});
    TreeNode* added = nullptr;
    if (TreeNode* root = RootOf(NodeKind::VirtualFolders); root != nullptr && root->m_childrenRead) {
        auto node = VirtualFolderNode(*root, m_virtualFolders.back());
        added = node.get();
        std::vector<std::unique_ptr<TreeNode>> children;
        children.push_back(std::move(node));
        InsertChildren(*root, std::move(children));
    }
    return {added, SaveVirtualFolders()};
}

// A node that is not a virtual entry is ignored and reports success. The name changes in the slot
// and on screen before the save, so a failed save still leaves the new name shown.
std::expected<void, Error> DirectoryTree::RenameVirtualFolder(TreeNode& node, std::string name) {
    VirtualSlot* slot = SlotOf(node);
    if (slot == nullptr) return {};
    slot->record.name = name;
    SetNodeText(node, std::move(name));
    return SaveVirtualFolders();
}

// The refresh re-checks whether the new target exists and re-lists the node's children from it.
std::expected<void, Error> DirectoryTree::RedirectVirtualFolder(TreeNode& node, std::string path) {
    VirtualSlot* slot = SlotOf(node);
    if (slot == nullptr) return {};
    slot->record.path = std::move(path);
    RefreshItem(node, false);
    return SaveVirtualFolders();
}

// The id is read before DeleteNode destroys the node.
std::expected<void, Error> DirectoryTree::RemoveVirtualFolder(TreeNode& node) {
    const std::uint64_t id = node.m_recordId;
    if (SlotOf(node) == nullptr) return {};
    std::erase_if(m_virtualFolders, [id](const VirtualSlot& slot) { return slot.id == id; });
    DeleteNode(node);
    return SaveVirtualFolders();
}

// The node is updated whatever the registry write returned, and its children are re-listed from
// the new path. The desktop root shows the desktop system folder, so redirecting that folder
// refreshes the desktop root too.
std::expected<void, Error> DirectoryTree::RedirectSystemFolder(TreeNode& node, const std::string& folder) {
    if (!node.IsSystemEntry()) return {};
    auto written = m_systems.Redirect(node.m_systemIndex, folder);
    const bool unavailable = !m_systems.Path(node.m_systemIndex);
    if (unavailable != node.m_unavailable) {
        node.m_unavailable = unavailable;
        Changed(node);
    }
    RefreshItem(node, false);
    if (node.m_systemIndex == kDesktopFolderIndex) {
        if (TreeNode* desktop = RootOf(NodeKind::Desktop)) RefreshItem(*desktop, false);
    }
    return written;
}

// Guards "/", the home folder, every mount point in the current snapshot and every system folder
// that has a path. With IsPathPrefix used as in FindAnchor, a path is protected when it is a
// guarded folder or leads to one.
bool DirectoryTree::IsProtectedFolder(const std::string& path) {
    std::vector<std::string> guarded = {"/", m_home};
    for (const MountEntry& mount : m_snapshot.mounts) guarded.push_back(mount.mountPoint);
    for (int index = 1; index <= kSystemFolderCount; ++index) {
        if (auto folder = m_systems.Path(index)) guarded.push_back(std::move(*folder));
    }
    struct stat info {};
    const bool isLink = m_os->Lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    // A link is removed itself, so only its own name matters; a real folder also
    // by where it really is.
    const std::string real = isLink ? std::string() : m_os->Realpath(path.c_str());
    // Each guard is first compared as written. For a real folder, both sides are then resolved,
    // and a guard that does not resolve (an empty result) is compared as written.
    for (const std::string& folder : guarded) {
        if (folder.empty()) continue;
        if (IsPathPrefix(path, folder)) return true;
        if (real.empty()) continue;
        std::string realFolder = m_os->Realpath(folder.c_str());
        if (IsPathPrefix(real, realFolder.empty() ? folder : realFolder)) return true;
    }
    return false;
}

}  // namespace varnel
