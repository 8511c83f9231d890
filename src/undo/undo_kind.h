// The kinds of change an undo record holds: each is one constant object, declared
// by the task family whose entries are of that kind, giving the name the undo
// manager shows and the kind's place in the three orders a record's kinds are
// taken in. A kind is that object's address, so a new kind needs nothing here.
#pragma once

#include <string_view>

namespace varnel {

// The ranks are sparse, the kinds of today in steps of 100, so that a new kind
// takes a free place between two others (150 between 100 and 200) without moving
// any; no two kinds entered in one registry share a rank in one order.
struct UndoKindInfo {
    std::string_view name;  // "文件改名", "变更路径", ...
    // A record is undone as, and listed by, the kind of the lowest rank it holds
    // entries of; the detail list has an order of its own.
    int replayRank = 0;
    int recordListRank = 0;
    int detailRank = 0;
};

using UndoKind = const UndoKindInfo*;

// The three orders a record's kinds are taken in.
enum class UndoOrder { Replay, RecordList, Detail };

constexpr int UndoRank(UndoKind kind, UndoOrder order) {
    switch (order) {
        case UndoOrder::Replay: return kind->replayRank;
        case UndoOrder::RecordList: return kind->recordListRank;
        case UndoOrder::Detail: return kind->detailRank;
    }
    return 0;
}

}  // namespace varnel
