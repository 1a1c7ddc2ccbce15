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

template <class T> void PointerList<T>::grow(size_type count) {
    if (count > max_size())
        throw std::bad_alloc();
    if (!items_) {
        allocateExactly(count);
        return;
    }
    size_type doubled = 2 * capacity();
    moveTo(std::min(max_size(), std::max(count, doubled)));
}

template <class T> void PointerList<T>::allocateExactly(size_type count) {
    const bool shared = count <= sharedEntriesMost;
    void* storage =
        shared ? pool::allocate(count * sizeof(T*)) : ::operator new(count * sizeof(T*));
    items_ = static_cast<T**>(storage);
    shared_ = shared ? 1 : 0;
    capacity_ = static_cast<std::uint32_t>(count);
}

template <class T> void PointerList<T>::moveTo(size_type count) {
    auto* items = static_cast<T**>(::operator new(count * sizeof(T*)));
    if (size_ != 0)
        std::memcpy(items, items_, size_ * sizeof(T*));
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
        ::operator delete(items_);
}

template class PointerList<XmlNode>;
template class PointerList<XmlAttribute>;

} // namespace tovelin
