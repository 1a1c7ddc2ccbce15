// The list type of a node's children and attributes: an ordered, growable
// array of pointers with the interface of std::vector that a tree needs.
#ifndef TOVELIN_POINTER_LIST_H
#define TOVELIN_POINTER_LIST_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovelin {

class XmlNode;
struct XmlAttribute;

/// An ordered array of pointers to T, used by XmlNode for children (T is
/// XmlNode) and attributes (T is XmlAttribute). Indexing takes constant time
/// and appending amortised constant time, as with std::vector. The list holds
/// the pointers only: the node that has the list destroys what they point to.
///
/// A list that has no storage yet gets storage of exactly the size its first
/// insert or reserve needs (a load inserts each list whole); a short list
/// shares it with the blocks of the tree's records instead of taking a heap
/// block of its own. Growing the list further moves the entries to the heap,
/// at least doubling the room each time. Erasing at the front of a list
/// held on the heap takes constant time: the entries stay where they are and
/// the list begins after them, and the room so freed is taken back when the
/// list needs room at its end.
template <class T> class PointerList {
public:
    using value_type = T*;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T*&;
    using const_reference = T* const&;
    using pointer = T**;
    using const_pointer = T* const*;
    using iterator = T**;
    using const_iterator = T* const*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    PointerList() noexcept : shared_(false), capacity_(0) {}
    ~PointerList() { releaseStorage(); }
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type capacity() const noexcept { return capacity_ + frontRoom(); }
    /// The most entries a list holds; appending past it throws std::bad_alloc.
    static constexpr size_type max_size() noexcept { return 0x7fffffff; }

    T** data() noexcept { return items_; }
    T* const* data() const noexcept { return items_; }
    iterator begin() noexcept { return items_; }
    iterator end() noexcept { return items_ + size_; }
    const_iterator begin() const noexcept { return items_; }
    const_iterator end() const noexcept { return items_ + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    /// operator[], front and back check nothing, as with std::vector: the
    /// index must be below size(), and front and back need an entry.
    T*& operator[](size_type index) noexcept { return items_[index]; }
    T* const& operator[](size_type index) const noexcept { return items_[index]; }
    /// The entry at index; throws std::out_of_range past the last entry.
    T*& at(size_type index) {
        checkIndex(index);
        return items_[index];
    }
    T* const& at(size_type index) const {
        checkIndex(index);
        return items_[index];
    }
    T*& front() noexcept { return items_[0]; }
    T* const& front() const noexcept { return items_[0]; }
    T*& back() noexcept { return items_[size_ - 1]; }
    T* const& back() const noexcept { return items_[size_ - 1]; }

    /// Appends entry. When the storage must grow and that fails, the list is
    /// unchanged and std::bad_alloc passes to the caller.
    void push_back(T* entry) {
        if (size_ == capacity_)
            makeRoom(size_ + 1);
        items_[size_++] = entry;
    }
    /// Removes the last entry; an empty list stays empty.
    void pop_back() noexcept {
        if (size_ != 0)
            --size_;
    }
    /// Makes room for count entries in all; a list without storage gets
    /// exactly that room. Throws std::bad_alloc past max_size().
    void reserve(size_type count);
    /// Inserts entry before position; returns where it now stands. Throws
    /// std::out_of_range, changing nothing, when position is not one of
    /// begin() to end().
    iterator insert(const_iterator position, T* entry) {
        return insert(position, &entry, &entry + 1);
    }
    /// Inserts [first, last) before position; returns where the first now
    /// stands. The entries may come from this list itself. Throws
    /// std::out_of_range, changing nothing, when position is not one of
    /// begin() to end(); when growing fails, the list is unchanged.
    template <class ForwardIterator>
    iterator insert(const_iterator position, ForwardIterator first, ForwardIterator last) {
        if (!isPosition(position))
            throw std::out_of_range("tovelin::PointerList::insert");
        const auto at = static_cast<size_type>(position - items_);
        const auto count = static_cast<size_type>(std::distance(first, last));
        if (count <= roomAtEnd() && !comesFromHere(first))
            return insertInRoom(at, first, count);
        if (!items_) {
            makeRoom(count);
            return insertInRoom(at, first, count);
        }
        // The entries may come from this list, which the insertion shifts
        // and whose storage may move: they are copied out first.
        const std::vector<T*> entries(first, last);
        if (count > roomAtEnd())
            makeRoom(size() + count);
        return insertInRoom(at, entries.begin(), count);
    }
    /// Removes the entry at position, closing the gap; returns the position
    /// of the entry that followed it. With end() (or any position that holds
    /// no entry) nothing changes and end() is returned.
    iterator erase(const_iterator position) noexcept {
        if (!isPosition(position) || position == end())
            return end();
        return erase(position, position + 1);
    }
    /// Removes the entries in [first, last). A range that does not lie
    /// within the list changes nothing, and end() is returned.
    iterator erase(const_iterator first, const_iterator last) noexcept {
        if (!isPosition(first) || !isPosition(last) || std::less<const_iterator>()(last, first))
            return end();
        const auto at = static_cast<size_type>(first - items_);
        const auto count = static_cast<size_type>(last - first);
        size_ -= static_cast<std::uint32_t>(count);
        if (at == 0 && count != 0 && !shared_) {
            // Every iterator is invalidated, as with a vector: the list
            // begins after the entries erased instead of moving the others.
            items_ += count;
            capacity_ -= static_cast<std::uint32_t>(count);
            return items_;
        }
        for (size_type i = at; i < size_; ++i)
            items_[i] = items_[i + count];
        return items_ + at;
    }
    /// Removes every entry; the storage stays for later appends.
    void clear() noexcept { size_ = 0; }
    /// Exchanges the entries and the storage of the two lists.
    void swap(PointerList& other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        const std::uint32_t shared = shared_;
        const std::uint32_t capacity = capacity_;
        shared_ = other.shared_;
        capacity_ = other.capacity_;
        other.shared_ = shared;
        other.capacity_ = capacity;
    }

    /// A copy of the entries.
    std::vector<T*> toVector() const { return std::vector<T*>(begin(), end()); }

private:
    // Whether position is one of begin() to end(). std::less orders any two
    // pointers, so a position into other storage is told apart as well.
    bool isPosition(const_iterator position) const noexcept {
        const std::less<const_iterator> before;
        return !before(position, cbegin()) && !before(cend(), position);
    }
    // Whether an entry of a range starting at first lies in this list's
    // storage; only a pointer can.
    template <class ForwardIterator> bool comesFromHere(ForwardIterator first) const noexcept {
        if constexpr (std::is_convertible_v<ForwardIterator, const_iterator>) {
            const_iterator entry = first;
            return isPosition(entry) && entry != cend();
        } else {
            return false;
        }
    }
    // Inserts count entries from first at index at, in storage with room for them.
    template <class ForwardIterator>
    iterator insertInRoom(size_type at, ForwardIterator first, size_type count) {
        T** slot = items_ + at;
        if (count == 0)
            return slot;
        for (T** p = items_ + size_; p != slot; --p)
            p[count - 1] = p[-1];
        for (T** p = slot; p != slot + count; ++first)
            *p++ = *first;
        size_ += static_cast<std::uint32_t>(count);
        return slot;
    }
    void checkIndex(size_type index) const {
        if (index >= size_)
            throw std::out_of_range("tovelin::PointerList::at");
    }
    // The room after the entries.
    size_type roomAtEnd() const noexcept { return capacity_ - size_; }
    // Storage on the heap ends with one slot more than its capacity, which
    // holds where the storage begins, so that the list may begin later in it.
    T** heapStorage() const noexcept { return reinterpret_cast<T**>(items_[capacity_]); }
    // The room before the entries that erasing at the front left.
    size_type frontRoom() const noexcept {
        return items_ && !shared_ ? static_cast<size_type>(items_ - heapStorage()) : 0;
    }
    // Moves the entries to the start of their storage.
    void takeBackFrontRoom() noexcept;
    // Makes room for count entries in all after the start of the list:
    // exactly that in a list without storage, else in the room before the
    // entries when that is enough, else at least double the room, so
    // appending stays amortised constant.
    void makeRoom(size_type count);
    void allocateExactly(size_type count);
    // Moves the entries into new heap storage of count entries.
    void moveTo(size_type count);
    // Heap storage with room for count entries, its last slot set.
    static T** allocateOnHeap(size_type count);
    void releaseStorage() noexcept;

    T** items_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t shared_ : 1;    // the storage lies among the tree's records
    std::uint32_t capacity_ : 31; // the room from items_ on
};

template <class T> bool operator==(const PointerList<T>& list, const std::vector<T*>& entries) {
    return list.size() == entries.size() && std::equal(list.begin(), list.end(), entries.begin());
}
template <class T> bool operator==(const std::vector<T*>& entries, const PointerList<T>& list) {
    return list == entries;
}
template <class T> bool operator!=(const PointerList<T>& list, const std::vector<T*>& entries) {
    return !(list == entries);
}
template <class T> bool operator!=(const std::vector<T*>& entries, const PointerList<T>& list) {
    return !(list == entries);
}

extern template class PointerList<XmlNode>;
extern template class PointerList<XmlAttribute>;

} // namespace tovelin

#endif
