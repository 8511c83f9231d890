// How each kind of undo entry is put back and shown: every task family enters, for
// the entry type it records, its restorer and the undo manager's columns, beside
// its runners. The replay and the undo manager ask here by a record's kind; an
// entry of a kind nobody entered cannot be undone and says so. Filled on the UI
// thread at start-up; an undo works on its own copy.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "undo/undo_kind.h"
#include "undo/undo_record.h"
#include "undo/undo_steps.h"
#include "utilities/error.h"

namespace varnel {

// Why an entry of a kind without a restorer (or recorded as another type) was left.
inline constexpr const char* kUndoKindUnknownReason = "无法撤销此类更改";

template <UndoEntry Entry>
struct UndoFamily {
    // Puts one entry back; the error says why its path was left as it is. An entry
    // matches its object as the undo's UndoneObjects know it too, and notes what it
    // leaves. The entries are undone last to first, each reported by its path.
    std::function<std::expected<void, Error>(const Entry& entry, UndoSteps& undo)> restore;
    // Instead of `restore`: puts the whole list back, last to first, reporting each
    // entry itself, for a kind whose entries are undone together (renames read
    // ahead in batches) or edited as they go (what stayed of a copy or a split).
    // The record is the undo's own copy.
    std::function<void(UndoEntryList<Entry>& entries, UndoRecord& record, UndoSteps& undo)> replay;
    // The path is listed again even when its restore failed (a restore may have
    // changed the file before it failed).
    bool listAgainOnFailure = false;
    // The undo manager's column titles after "序号" for a record of this kind, the
    // path's column first; they may follow the record's first entry.
    std::function<std::vector<std::string>(const Entry& first)> titles;
    // An entry's cells after "序号", one per title.
    std::function<std::vector<std::string>(const Entry& entry)> cells;
    // The path whose folder-ness picks the entry's image; none: shown without one.
    std::function<std::string(const Entry& entry)> imagePath;
};

class UndoFamilyRegistry {
public:
    // Enters (or replaces) what undoes and shows the entries of Entry's kind.
    template <UndoEntry Entry>
    void Register(UndoFamily<Entry> family) {
        const UndoKind kind = Entry::kKind;
        Entered& entered = m_families[kind];
        entered.replay = [kind, listAgain = family.listAgainOnFailure, restore = std::move(family.restore),
                          replay = std::move(family.replay)](UndoRecord& record, UndoSteps& undo) {
            UndoEntryList<Entry> none;
            UndoEntryList<Entry>* entries = record.EntriesOf<Entry>(kind);
            if (!entries && record.Count(kind) > 0) return FailAll(record, kind, undo);
            if (!entries) entries = &none;
            if (replay) return replay(*entries, record, undo);
            if (!restore) return FailAll(record, kind, undo);
            for (std::size_t i = entries->size(); i-- > 0;) {
                const Entry& entry = (*entries)[i];
                const std::expected<void, Error> undone = restore(entry, undo);
                if (!undone && listAgain) undo.Readd(UndoEntryPath(entry));
                undo.Report(UndoEntryPath(entry), undone);
            }
        };
        entered.titles = [titles = std::move(family.titles)](const UndoRecord& record) {
            const UndoEntryList<Entry>& entries = record.Entries<Entry>();
            if (!titles) return std::vector<std::string>{};
            // A record of only the folders a run made has no entry to ask.
            return entries.empty() ? titles(Entry{}) : titles(entries.front());
        };
        entered.cells = [cells = std::move(family.cells)](const UndoRecord& record, std::size_t row) {
            const UndoEntryList<Entry>& entries = record.Entries<Entry>();
            if (row >= entries.size()) return std::vector<std::string>{};
            return cells ? cells(entries[row]) : std::vector<std::string>{UndoEntryPath(entries[row])};
        };
        entered.imagePath = [imagePath = std::move(family.imagePath)](const UndoRecord& record, std::size_t row) {
            const UndoEntryList<Entry>& entries = record.Entries<Entry>();
            return imagePath && row < entries.size() ? imagePath(entries[row]) : std::string();
        };
    }

    bool Has(UndoKind kind) const { return m_families.contains(kind); }
    // The kinds entered, in no order of their own.
    std::vector<UndoKind> Kinds() const;
    // Undoes the record's entries of `kind` by what its family entered; each fails
    // with kUndoKindUnknownReason when nobody entered it.
    void Replay(UndoRecord& record, UndoKind kind, UndoSteps& undo) const;
    // The detail columns of a record of `kind`; a kind nobody entered shows its
    // paths only.
    std::vector<std::string> Titles(const UndoRecord& record, UndoKind kind) const;
    // The cells of entry `row` of `kind`, as many as its titles.
    std::vector<std::string> Cells(const UndoRecord& record, UndoKind kind, std::size_t row) const;
    // The path whose folder-ness picks the entry's image; "" for none.
    std::string ImagePath(const UndoRecord& record, UndoKind kind, std::size_t row) const;

private:
    struct Entered {
        std::function<void(UndoRecord&, UndoSteps&)> replay;
        std::function<std::vector<std::string>(const UndoRecord&)> titles;
        std::function<std::vector<std::string>(const UndoRecord&, std::size_t)> cells;
        std::function<std::string(const UndoRecord&, std::size_t)> imagePath;
    };
    // Every entry of `kind`, last to first, left with kUndoKindUnknownReason.
    static void FailAll(const UndoRecord& record, UndoKind kind, UndoSteps& undo);
    const Entered* Find(UndoKind kind) const;

    std::map<UndoKind, Entered> m_families;
};

}  // namespace varnel
