/*
 * Manages the storage behind a list of pointers: a first request gets a block of exactly the size
 * asked for, and later growth copies the entries into a larger heap block. The shared_ flag
 * records which allocator a block came from, which decides how it is released. The objects pointed
 * to are neither moved nor freed.
 */
#include "tovelin/pointer_list.h"

#include <cstring>
#include <new>

#include "node_pool.h"

namespace tovelin {

namespace {

// Lists given exactly this many entries or fewer share the blocks of the
// tree's records; longer ones are rare enough that a heap block each costs
// little.
constexpr std::size_t sharedEntriesMost = 32;

} // namespace

template <class T> void PointerList<T>::reserve(size_type count) {
    if (count <= capacity())
        return;
    if (count > max_size())
        throw std::bad_alloc();
    if (items_)
        moveTo(count);
    else
        allocateExactly(count);
}

template <class T> void PointerList<T>::takeBackFrontRoom() noexcept {
    const size_type room = frontRoom();
    if (room == 0)
        return;
    T** storage = heapStorage();
    if (size_ != 0)
        std::memmove(storage, items_, size_ * sizeof(T*));
    items_ = storage;
    // The block's end stays put, so the room regained in front adds to the capacity.
    capacity_ += static_cast<std::uint32_t>(room);
}

template <class T> void PointerList<T>::makeRoom(size_type count) {
    if (count > max_size())
        throw std::bad_alloc();
    if (!items_) {
        allocateExactly(count);
        return;
    }
    if (count <= capacity()) {
        takeBackFrontRoom();
        return;
    }
    // With capacity 40, a request for 41 moves to 80 entries.
    size_type doubled = 2 * capacity();
    moveTo(std::min(max_size(), std::max(count, doubled)));
}

template <class T> T** PointerList<T>::allocateOnHeap(size_type count) {
    auto* storage = static_cast<T**>(::operator new((count + 1) * sizeof(T*)));
    // The extra slot after the last entry keeps the block's start, which items_ may have moved
    // past.
    storage[count] = reinterpret_cast<T*>(storage);
    return storage;
}

template <class T> void PointerList<T>::allocateExactly(size_type count) {
    const bool shared = count <= sharedEntriesMost;
    items_ = shared ? static_cast<T**>(pool::allocate(count * sizeof(T*))) : allocateOnHeap(count);
    shared_ = shared ? 1 : 0;
    capacity_ = static_cast<std::uint32_t>(count);
}

template <class T> void PointerList<T>::moveTo(size_type count) {
    T** items = allocateOnHeap(count);
    if (size_ != 0)
        std::memcpy(items, items_, size_ * sizeof(T*));
    // Must follow the copy and precede the new items_ and shared_, which still describe the old
    // block here.
    releaseStorage();
    items_ = items;
    shared_ = 0;
    capacity_ = static_cast<std::uint32_t>(count);
}

template <class T> void PointerList<T>::releaseStorage() noexcept {
    if (!items_)
        return;
    if (shared_)
        pool::release(items_);
    else
        ::operator delete(heapStorage());
}

template class PointerList<XmlNode>;
template class PointerList<XmlAttribute>;

} // namespace tovelin
