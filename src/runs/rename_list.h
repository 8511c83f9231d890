// How an undo record keeps its renames: the history lives as long as the program
// and may hold many runs of a hundred thousand renames, so each rename is a fixed
// record of 56 bytes (the identity's numbers and times, the indexes of its folder
// and device) with both names in the list's own name store, folders and devices
// held once per list. An entry whose identity does not fit that form (a time
// centuries away, more devices than an index holds) is kept whole beside the
// others. Entries are handed out as RenameEntry values, exactly as they were put
// in. Belongs to one record's list; copied whole when a record's list is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "undo/undo_record.h"
#include "utilities/shared_text.h"

namespace varnel {

struct RenameEntry;

class RenameList {
public:
    RenameList();
    RenameList(const RenameList& other);
    RenameList& operator=(const RenameList& other);
    RenameList(RenameList&&) noexcept;
    RenameList& operator=(RenameList&&) noexcept;
    ~RenameList();

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear();
    // Kept for the vector's form: the list grows in pieces and needs no room ahead.
    void reserve(std::size_t) {}
    void push_back(const RenameEntry& entry);
    // Entry `index` as it was put in.
    RenameEntry operator[](std::size_t index) const;
    RenameEntry front() const;
    RenameEntry back() const;
    // The identity of entry `index`, read after its rename.
    void SetIdentity(std::size_t index, const PathIdentity& identity);
    // Removes the entries at `rows` (sorted, unique, in range).
    void EraseRows(const std::vector<std::size_t>& rows);

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = RenameEntry;
        using difference_type = std::ptrdiff_t;
        using reference = RenameEntry;
        using pointer = void;
        const_iterator() = default;
        const_iterator(const RenameList* list, std::size_t index) : m_list(list), m_index(index) {}
        RenameEntry operator*() const;
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++m_index;
            return was;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const RenameList* m_list = nullptr;
        std::size_t m_index = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_count}; }
    // Appends [first, last) (`at` must be end(): entries are only ever appended).
    template <typename Iterator>
    void insert(const_iterator /*at*/, Iterator first, Iterator last) {
        for (; first != last; ++first) push_back(*first);
    }

private:
    struct Packed;
    struct Store;

    std::unique_ptr<Store> m_store;
    std::size_t m_count = 0;
};

}  // namespace varnel
