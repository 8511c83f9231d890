// What a power cut at every instant of a task would leave, so that a test can
// assert that what the task reports done lasts and that nothing is ever lost.
// A RecordingPosix (crash_recorder.h) runs the task and records its calls; the model
// replays them on a graph of inodes and names, starting from the image of the roots
// before the task (taken as wholly durable), and gives for a cut after every prefix
// of the calls each tree a file system keeping only what was made durable could hold
// when it comes back. What was made durable depends on the file system; a rule says
// which one (after the research tools ALICE and LazyFS, which test programs the same
// way). In every rule a file's bytes are those of its last fsync (those before the
// task, "" for a new file never synced), and a file written after them is marked not
// whole: the disk may hold any mix of old and new bytes, or none (a new file never
// written is empty and whole).
//
//   FsyncRule: only what fsync(2) promises. A folder holds the names it held at its
//     last fsync (name -> inode), so a name made or removed since is not made or
//     removed; a new folder its parent never recorded durably is absent with all
//     below it; a file no durable name reaches is gone. One image per cut.
//   OrderedJournal: ext4 (data=ordered), xfs. Name operations reach the disk in the
//     order they were made, as a prefix of them; an fsync of any file or folder
//     commits every name operation before it. At a cut each prefix of the name
//     operations since the last fsync is an image (at most 64, evenly spread).
//   MetadataKept: every name operation is durable at once. One image per cut.
//   FolderBlocksAnyOrder: a FAT stick. Each folder's entries are a block that
//     reaches the disk on its own: a folder changed since its last fsync holds its
//     last durable names or its current ones, in any combination across folders.
//     Every combination while at most 10 folders changed; a fixed sample beyond.
//
// Every cut builds each of its images afresh: meant for tests of a few files and
// a few hundred calls.
//
// A task test in a few lines:
//   RecordingPosix os({{"disk", disk.Path()}, {"stick", stick.Path()}});
//   const BeforeImage before = ReadBefore(os.Roots());
//   RunTheTask(..., os);
//   EXPECT_TRUE(CheckEveryCut(before, os, CrashRule::FsyncRule, [&](const CrashImage& crash, const Cut&) {
//       return EveryFileWhole(before.image, crash);
//   }));
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/crash_image.h"
#include "support/crash_recorder.h"

namespace varnel::testing {

enum class CrashRule { FsyncRule, OrderedJournal, MetadataKept, FolderBlocksAnyOrder };
inline constexpr CrashRule kEveryCrashRule[] = {CrashRule::FsyncRule, CrashRule::OrderedJournal,
                                                CrashRule::MetadataKept, CrashRule::FolderBlocksAnyOrder};

inline const char* RuleName(CrashRule rule) {
    switch (rule) {
        case CrashRule::FsyncRule: return "FsyncRule";
        case CrashRule::OrderedJournal: return "OrderedJournal";
        case CrashRule::MetadataKept: return "MetadataKept";
        case CrashRule::FolderBlocksAnyOrder: return "FolderBlocksAnyOrder";
    }
    return "?";
}

// One image the model offers: the power went after the first `index` operations
// of the trace (0 to count), and `variant` says which of the images this rule
// allows there it is ("" where the rule allows one).
struct Cut {
    std::size_t index = 0;
    std::size_t count = 0;
    CrashRule rule = CrashRule::FsyncRule;
    std::string variant{};
    bool Last() const { return index == count; }
};

namespace crash_model_detail {

using Entries = std::map<std::string, int>;  // name -> node
// The names of every folder (by node) after some operation; null for files.
using NameState = std::vector<std::shared_ptr<const Entries>>;

struct Node {
    EntryKind kind = EntryKind::File;
    std::shared_ptr<Entries> live{};  // a folder's names now, shared with the states taken before
    Entries durable{};                // a folder's names at its last fsync
    std::string bytes{};              // a file's at its last fsync; a link's target
    bool changed = false;             // a file written since
};

// The inode graph, one operation at a time.
class Replay {
public:
    explicit Replay(const BeforeImage& before) : m_before(before) {
        std::map<std::string, int> byPath;
        for (std::size_t at = 0; at < before.roots.size(); ++at) {
            m_roots.push_back(NewNode(EntryKind::Folder, before.rootKeys[at]));
            byPath[before.roots[at].label] = m_roots.back();
        }
        Graft(before.image, before.keys, byPath);
    }

    const std::string& Error() const { return m_error; }
    const std::vector<Node>& Nodes() const { return m_nodes; }
    const std::vector<int>& Roots() const { return m_roots; }

    NameState Names() const {
        NameState state(m_nodes.size());
        for (std::size_t at = 0; at < m_nodes.size(); ++at) state[at] = m_nodes[at].live;
        return state;
    }

    // Applies one operation; false (and Error()) where the trace does not fit the
    // graph, which means the recorder missed a call.
    bool Apply(const CrashOp& op) {
        using Kind = CrashOp::Kind;
        switch (op.kind) {
            case Kind::Open: {
                const auto place = Place(op.path);
                if (!place) return false;
                if (const auto found = Live(place->folder).find(place->name); found != Live(place->folder).end()) {
                    Node& node = m_nodes[found->second];
                    m_byKey[op.key] = found->second;
                    if (op.truncates && !node.bytes.empty()) node.changed = true;
                } else {
                    Make(*place, NewNode(EntryKind::File, op.key));
                }
                return true;
            }
            case Kind::Data: return WithKey(op, [](Node& node) { node.changed = true; });
            case Kind::FsyncFile:
                return WithKey(op, [&](Node& node) {
                    node.bytes = op.bytes;
                    node.changed = false;
                });
            case Kind::FsyncFolder:
                return WithKey(op, [](Node& node) {
                    if (node.live) node.durable = *node.live;
                });
            case Kind::Close: return true;
            case Kind::Rename: {
                const auto from = Existing(op.path);
                const auto to = Place(op.to);
                if (!from || !to) return false;
                const int node = Live(from->folder).at(from->name);
                const auto there = Live(to->folder).find(to->name);
                if (there != Live(to->folder).end() && there->second == node) return true;  // two names of one file
                Mutable(from->folder).erase(from->name);
                Mutable(to->folder)[to->name] = node;
                return true;
            }
            case Kind::Exchange: {
                const auto one = Existing(op.path);
                const auto other = Existing(op.to);
                if (!one || !other) return false;
                const int first = Live(one->folder).at(one->name);
                const int second = Live(other->folder).at(other->name);
                Mutable(one->folder)[one->name] = second;
                Mutable(other->folder)[other->name] = first;
                return true;
            }
            case Kind::Link: {
                const auto from = Existing(op.path);
                const auto to = Place(op.to);
                if (!from || !to) return false;
                Make(*to, Live(from->folder).at(from->name));
                return true;
            }
            case Kind::Symlink:
            case Kind::Mkdir: {
                const auto place = Place(op.path);
                if (!place) return false;
                const int node = NewNode(op.kind == Kind::Mkdir ? EntryKind::Folder : EntryKind::Link, op.key);
                m_nodes[node].bytes = op.bytes;
                Make(*place, node);
                return true;
            }
            case Kind::Unlink:
            case Kind::Rmdir:
            case Kind::MoveOut: {
                const auto place = Existing(op.path);
                if (!place) return false;
                Mutable(place->folder).erase(place->name);
                return true;
            }
            case Kind::MoveIn: return Arrive(op);
        }
        return false;
    }

    // The image a walk from the roots makes, each folder's names given by `names`.
    CrashImage Image(const std::function<const Entries*(int)>& names) const {
        CrashImage image;
        std::vector<int> open;
        for (std::size_t at = 0; at < m_roots.size(); ++at) {
            Walk(m_roots[at], m_before.roots[at].label, names, image, open);
        }
        return image;
    }

private:
    struct Spot {
        int folder;
        std::string name;
    };

    int NewNode(EntryKind kind, ObjectKey key) {
        Node node{.kind = kind};
        if (kind == EntryKind::Folder) node.live = std::make_shared<Entries>();
        m_nodes.push_back(std::move(node));
        const int id = static_cast<int>(m_nodes.size()) - 1;
        m_byKey[key] = id;  // a number the kernel gave again names the newest file
        return id;
    }
    const Entries& Live(int folder) const { return *m_nodes[folder].live; }
    Entries& Mutable(int folder) {
        auto& live = m_nodes[folder].live;
        if (live.use_count() > 1) live = std::make_shared<Entries>(*live);
        return *live;
    }
    void Make(const Spot& spot, int node) { Mutable(spot.folder)[spot.name] = node; }

    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }

    // The folder node and the name an absolute path has in the live graph.
    std::optional<Spot> Place(const std::string& path) {
        for (std::size_t at = 0; at < m_roots.size(); ++at) {
            const std::string& root = m_before.roots[at].path;
            if (!path.starts_with(root + "/")) continue;
            int folder = m_roots[at];
            std::string rest = path.substr(root.size() + 1);
            for (std::size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
                const auto found = Live(folder).find(rest.substr(0, slash));
                if (found == Live(folder).end() || m_nodes[found->second].kind != EntryKind::Folder) {
                    Fail("the model has no folder " + rest.substr(0, slash) + " on the way to " + path);
                    return std::nullopt;
                }
                folder = found->second;
                rest = rest.substr(slash + 1);
            }
            return Spot{folder, rest};
        }
        Fail(path + " is in no root");
        return std::nullopt;
    }
    std::optional<Spot> Existing(const std::string& path) {
        auto spot = Place(path);
        if (spot && !Live(spot->folder).contains(spot->name)) {
            Fail("the model has no " + path);
            return std::nullopt;
        }
        return spot;
    }

    template <class Change>
    bool WithKey(const CrashOp& op, Change change) {
        const auto found = m_byKey.find(op.key);
        if (found == m_byKey.end()) return Fail("the model knows no file " + op.path + " (its inode)");
        change(m_nodes[found->second]);
        return true;
    }

    // Adds the nodes of an image read from disk, taken as durable, each under the
    // folder its path names in byPath (which holds where the image starts; an
    // arrival's own top, named "", is left for the caller to place).
    bool Graft(const CrashImage& image, const std::map<std::string, ObjectKey>& keys,
               std::map<std::string, int>& byPath) {
        std::map<ObjectKey, int> seen;
        for (const auto& [path, entry] : image) {  // folders before what they hold
            const ObjectKey key = keys.at(path);
            auto [found, added] = seen.try_emplace(key, 0);
            if (added) {
                found->second = NewNode(entry.kind, key);
                m_nodes[found->second].bytes = entry.bytes;
            }
            byPath[path] = found->second;
            if (path.empty()) continue;
            const std::size_t slash = path.rfind('/');
            const auto parent = byPath.find(slash == std::string::npos ? "" : path.substr(0, slash));
            if (parent == byPath.end()) return Fail("no folder holds " + path);
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            m_nodes[parent->second].live->emplace(name, found->second);
            m_nodes[parent->second].durable.emplace(name, found->second);
        }
        return true;
    }

    // What came in from outside the roots, taken as durable in itself.
    bool Arrive(const CrashOp& op) {
        const auto place = Place(op.path);
        std::map<std::string, int> byPath;
        if (!place || !Graft(op.arrived, op.arrivedKeys, byPath)) return false;
        Make(*place, byPath.at(""));
        return true;
    }

    void Walk(int folder, const std::string& path, const std::function<const Entries*(int)>& names, CrashImage& image,
              std::vector<int>& open) const {
        const Entries* held = names(folder);
        // A mix of old and new blocks can put a folder inside itself: walk it once.
        if (held == nullptr || std::ranges::find(open, folder) != open.end()) return;
        open.push_back(folder);
        for (const auto& [name, id] : *held) {
            const Node& node = m_nodes[id];
            const std::string childPath = JoinImagePath(path, name);
            image[childPath] = {.kind = node.kind,
                                .bytes = node.bytes,
                                .whole = !node.changed,
                                .object = static_cast<std::uint64_t>(id) + 1};
            if (node.kind == EntryKind::Folder) Walk(id, childPath, names, image, open);
        }
        open.pop_back();
    }

    const BeforeImage& m_before;
    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
    std::map<ObjectKey, int> m_byKey;
    std::string m_error;
};

inline std::string Numbered(std::size_t index) { return "#" + std::to_string(index); }

// The images OrderedJournal allows at a cut: the names after each distinct state
// from the last commit on (at most 64, the first and last always among them).
inline void JournalImages(const Replay& replay, const std::vector<NameState>& states, std::size_t committed, Cut cut,
                          const std::function<bool(const CrashImage&, const Cut&)>& visit, bool& goOn) {
    std::vector<std::size_t> distinct;
    for (std::size_t at = committed; at <= cut.index; ++at) {
        if (distinct.empty() || states[at] != states[distinct.back()]) distinct.push_back(at);
    }
    constexpr std::size_t kMost = 64;
    std::vector<std::size_t> chosen = distinct;
    if (distinct.size() > kMost) {
        chosen.clear();
        for (std::size_t step = 0; step < kMost; ++step) {
            chosen.push_back(distinct[step * (distinct.size() - 1) / (kMost - 1)]);
        }
    }
    for (const std::size_t at : chosen) {
        const NameState& state = states[at];
        cut.variant = chosen.size() == 1 ? "" : at == 0 ? "names as before the task" : "names as after " + Numbered(at);
        goOn = visit(replay.Image([&](int id) {
            return static_cast<std::size_t>(id) < state.size() ? state[id].get() : nullptr;
        }),
                     cut);
        if (!goOn) return;
    }
}

// The folders changed since their last fsync that some image may reach, with a
// path each.
inline std::vector<std::pair<int, std::string>> ChangedFolders(const Replay& replay,
                                                               const std::vector<std::string>& rootNames) {
    const auto& nodes = replay.Nodes();
    std::vector<std::pair<int, std::string>> changed;
    std::set<int> seen;
    std::vector<std::pair<int, std::string>> todo;
    for (std::size_t at = 0; at < replay.Roots().size(); ++at) todo.emplace_back(replay.Roots()[at], rootNames[at]);
    while (!todo.empty()) {
        const auto [folder, path] = todo.back();
        todo.pop_back();
        if (!seen.insert(folder).second) continue;
        const Node& node = nodes[folder];
        if (*node.live != node.durable) changed.emplace_back(folder, path);
        for (const Entries* names : std::initializer_list<const Entries*>{node.live.get(), &node.durable}) {
            for (const auto& [name, id] : *names) {
                if (nodes[id].kind == EntryKind::Folder) todo.emplace_back(id, JoinImagePath(path, name));
            }
        }
    }
    std::ranges::sort(changed);
    return changed;
}

// Which changed folders hold their new names, one row per image: every
// combination of up to 10 folders; beyond, all old, all new, each one alone new or
// alone old, and 32 fixed pseudo-random mixes.
inline std::vector<std::vector<bool>> FolderMixes(std::size_t folders) {
    std::vector<std::vector<bool>> mixes;
    if (folders <= 10) {
        for (std::uint32_t bits = 0; bits < (1u << folders); ++bits) {
            std::vector<bool> mix(folders);
            for (std::size_t at = 0; at < folders; ++at) mix[at] = ((bits >> at) & 1u) != 0;
            mixes.push_back(std::move(mix));
        }
        return mixes;
    }
    mixes.emplace_back(folders, false);
    mixes.emplace_back(folders, true);
    for (std::size_t at = 0; at < folders; ++at) {
        mixes.emplace_back(folders, false);
        mixes.back()[at] = true;
        mixes.emplace_back(folders, true);
        mixes.back()[at] = false;
    }
    std::mt19937 bits(20240601u);  // its sequence is fixed by the standard
    for (int sample = 0; sample < 32; ++sample) {
        std::vector<bool> mix(folders);
        for (std::size_t at = 0; at < folders; ++at) mix[at] = (bits() & 1u) != 0;
        mixes.push_back(std::move(mix));
    }
    return mixes;
}

inline void FolderBlockImages(const Replay& replay, const std::vector<std::string>& rootNames, Cut cut,
                              const std::function<bool(const CrashImage&, const Cut&)>& visit, bool& goOn) {
    const auto changed = ChangedFolders(replay, rootNames);
    const auto& nodes = replay.Nodes();
    for (const std::vector<bool>& mix : FolderMixes(changed.size())) {
        std::set<int> written;
        std::string newer;
        std::string older;
        for (std::size_t at = 0; at < changed.size(); ++at) {
            std::string& list = mix[at] ? newer : older;
            list += (list.empty() ? "" : ", ") + changed[at].second;
            if (mix[at]) written.insert(changed[at].first);
        }
        cut.variant = changed.empty() ? ""
                                      : "new names reached the disk in: " + (newer.empty() ? "none" : newer) +
                                            "; not in: " + (older.empty() ? "none" : older);
        goOn = visit(replay.Image([&](int id) -> const Entries* {
            return written.contains(id) ? nodes[id].live.get() : &nodes[id].durable;
        }),
                     cut);
        if (!goOn) return;
    }
}

// Replays the trace and calls `visit` with every image each cut allows (only the
// last cut's when onlyLast), until it returns false.
inline ::testing::AssertionResult Visit(const BeforeImage& before, const std::vector<CrashOp>& ops, CrashRule rule,
                                        bool onlyLast,
                                        const std::function<bool(const CrashImage&, const Cut&)>& visit) {
    Replay replay(before);
    if (!replay.Error().empty()) return ::testing::AssertionFailure() << replay.Error();
    std::vector<std::string> rootNames;
    for (const CrashRoot& root : before.roots) rootNames.push_back(root.label.empty() ? "." : root.label);
    std::vector<NameState> states{replay.Names()};
    std::size_t committed = 0;
    bool goOn = true;
    for (std::size_t index = 0; index <= ops.size() && goOn; ++index) {
        if (index > 0) {
            const CrashOp& op = ops[index - 1];
            if (!replay.Apply(op)) {
                return ::testing::AssertionFailure() << "the model cannot replay " << Numbered(index) << " "
                                                     << DescribeOp(op, before.roots) << ": " << replay.Error();
            }
            if (op.kind == CrashOp::Kind::FsyncFile || op.kind == CrashOp::Kind::FsyncFolder) committed = index;
            if (rule == CrashRule::OrderedJournal) states.push_back(replay.Names());
        }
        if (onlyLast && index < ops.size()) continue;
        const auto& nodes = replay.Nodes();
        Cut cut{.index = index, .count = ops.size(), .rule = rule, .variant = {}};
        switch (rule) {
            case CrashRule::FsyncRule:
                goOn = visit(replay.Image([&](int id) { return &nodes[id].durable; }), cut);
                break;
            case CrashRule::MetadataKept:
                goOn = visit(replay.Image([&](int id) { return nodes[id].live.get(); }), cut);
                break;
            case CrashRule::OrderedJournal: JournalImages(replay, states, committed, cut, visit, goOn); break;
            case CrashRule::FolderBlocksAnyOrder: FolderBlockImages(replay, rootNames, cut, visit, goOn); break;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace crash_model_detail

using CrashVisit = std::function<bool(const CrashImage&, const Cut&)>;
using CutCheck = std::function<::testing::AssertionResult(const CrashImage&, const Cut&)>;

// Calls `visit` with every image every cut allows, from the cut before the first
// operation to the one after the last, until it returns false. Fails only where the
// model cannot replay the trace.
inline ::testing::AssertionResult ForEachCrash(const BeforeImage& before, const std::vector<CrashOp>& ops,
                                               CrashRule rule, const CrashVisit& visit) {
    return crash_model_detail::Visit(before, ops, rule, false, visit);
}

// Where the power went, under which rule, the operations around the cut and the
// image: what a failure shows.
inline std::string DescribeCut(const BeforeImage& before, const std::vector<CrashOp>& ops, const Cut& cut,
                               const CrashImage& image) {
    std::string text = "power cut after operation " + crash_model_detail::Numbered(cut.index) + " of " +
                       std::to_string(cut.count) + " under " + RuleName(cut.rule);
    if (!cut.variant.empty()) text += " (" + cut.variant + ")";
    text += "\ntrace:\n";
    const std::size_t first = cut.index > 8 ? cut.index - 8 : 0;
    const std::size_t last = std::min(ops.size(), cut.index + 2);
    if (first > 0) text += "  ...\n";
    for (std::size_t at = first; at <= last; ++at) {
        if (at == cut.index) text += "  ---- power cut ----\n";
        if (at < last)
            text += "  " + crash_model_detail::Numbered(at + 1) + " " + DescribeOp(ops[at], before.roots) + "\n";
    }
    if (last < ops.size()) text += "  ...\n";
    return text + "crash image:\n" + DescribeImage(image);
}

namespace crash_model_detail {

inline ::testing::AssertionResult Check(const BeforeImage& before, const std::vector<CrashOp>& ops, CrashRule rule,
                                        bool onlyLast, const CutCheck& check) {
    std::string failure;
    const auto replayed = Visit(before, ops, rule, onlyLast, [&](const CrashImage& image, const Cut& cut) {
        const ::testing::AssertionResult result = check(image, cut);
        if (result) return true;
        failure = std::string(result.message()) + "\n" + DescribeCut(before, ops, cut, image);
        return false;
    });
    if (!replayed) return replayed;
    if (!failure.empty()) return ::testing::AssertionFailure() << failure;
    return ::testing::AssertionSuccess();
}

}  // namespace crash_model_detail

// Whether `check` holds for every image of every cut; the first that fails is
// described (cut, rule, operations around it, image) after the check's message.
inline ::testing::AssertionResult CheckEveryCut(const BeforeImage& before, const std::vector<CrashOp>& ops,
                                                CrashRule rule, const CutCheck& check) {
    return crash_model_detail::Check(before, ops, rule, false, check);
}
inline ::testing::AssertionResult CheckEveryCut(const BeforeImage& before, const RecordingPosix& recorder,
                                                CrashRule rule, const CutCheck& check) {
    return CheckEveryCut(before, recorder.Operations(), rule, check);
}

// The same for the images of a cut after the last operation: what the task left
// once it reported done, should the power go then.
inline ::testing::AssertionResult CheckLastCut(const BeforeImage& before, const std::vector<CrashOp>& ops,
                                               CrashRule rule, const CutCheck& check) {
    return crash_model_detail::Check(before, ops, rule, true, check);
}
inline ::testing::AssertionResult CheckLastCut(const BeforeImage& before, const RecordingPosix& recorder,
                                               CrashRule rule, const CutCheck& check) {
    return CheckLastCut(before, recorder.Operations(), rule, check);
}

// The cuts (by index) at which some image fails `check`: where a fault lies.
inline std::vector<std::size_t> FailingCuts(const BeforeImage& before, const std::vector<CrashOp>& ops, CrashRule rule,
                                            const CutCheck& check) {
    std::vector<std::size_t> failing;
    const auto replayed = ForEachCrash(before, ops, rule, [&](const CrashImage& image, const Cut& cut) {
        const bool holds = static_cast<bool>(check(image, cut));
        if (!holds && (failing.empty() || failing.back() != cut.index)) failing.push_back(cut.index);
        return true;
    });
    EXPECT_TRUE(replayed);
    return failing;
}

// Nothing lost: every file of `before` is in `crash` with all its bytes and not
// torn, under any name in any root (a file held twice before needs two there).
inline ::testing::AssertionResult EveryFileWhole(const CrashImage& before, const CrashImage& crash) {
    std::map<std::string, std::set<std::uint64_t>> wanted;
    std::map<std::string, std::set<std::uint64_t>> held;
    for (const auto& [path, entry] : before) {
        if (entry.kind == EntryKind::File) wanted[entry.bytes].insert(entry.object);
    }
    for (const auto& [path, entry] : crash) {
        if (entry.kind == EntryKind::File && entry.whole) held[entry.bytes].insert(entry.object);
    }
    std::string lost;
    for (const auto& [path, entry] : before) {
        if (entry.kind != EntryKind::File) continue;
        if (held[entry.bytes].size() < wanted[entry.bytes].size()) lost += " " + path + " " + ShortBytes(entry.bytes);
    }
    if (lost.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "lost, with no whole copy left:" << lost;
}
inline ::testing::AssertionResult EveryFileWhole(const BeforeImage& before, const CrashImage& crash) {
    return EveryFileWhole(before.image, crash);
}

// `path` is a whole file holding `bytes`.
inline ::testing::AssertionResult Holds(const CrashImage& crash, const std::string& path, const std::string& bytes) {
    const auto found = crash.find(path);
    if (found == crash.end()) return ::testing::AssertionFailure() << path << " is missing";
    const CrashEntry& entry = found->second;
    if (entry.kind != EntryKind::File) return ::testing::AssertionFailure() << path << " is not a file";
    if (!entry.whole) return ::testing::AssertionFailure() << path << " is torn";
    if (entry.bytes != bytes) {
        return ::testing::AssertionFailure()
               << path << " holds " << ShortBytes(entry.bytes) << ", not " << ShortBytes(bytes);
    }
    return ::testing::AssertionSuccess();
}

// Whether the model, replaying the whole trace with nothing lost, comes to the
// tree the roots hold now (names, kinds, link targets, the bytes of files not
// written since their last fsync): a check that the recorder missed no call.
inline ::testing::AssertionResult ReplaysToDisk(const BeforeImage& before, const std::vector<CrashOp>& ops) {
    crash_model_detail::Replay replay(before);
    for (std::size_t at = 0; at < ops.size() && replay.Error().empty(); ++at) replay.Apply(ops[at]);
    if (!replay.Error().empty()) return ::testing::AssertionFailure() << replay.Error();
    const auto& nodes = replay.Nodes();
    const CrashImage modelled = replay.Image([&](int id) { return nodes[id].live.get(); });
    const CrashImage disk = ReadBefore(before.roots).image;
    std::string differences;
    for (const auto& [path, entry] : modelled) {
        const auto found = disk.find(path);
        if (found == disk.end()) {
            differences += "  only in the model: " + path + "\n";
        } else if (found->second.kind != entry.kind || (entry.whole && found->second.bytes != entry.bytes)) {
            differences += "  differs: " + path + "\n";
        }
    }
    for (const auto& [path, entry] : disk) {
        if (!modelled.contains(path)) differences += "  only on disk: " + path + "\n";
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the model's tree is not the disk's:\n"
                                         << differences << "model:\n"
                                         << DescribeImage(modelled) << "disk:\n"
                                         << DescribeImage(disk);
}
inline ::testing::AssertionResult ReplaysToDisk(const BeforeImage& before, const RecordingPosix& recorder) {
    return ReplaysToDisk(before, recorder.Operations());
}

}  // namespace varnel::testing
