#pragma once

#include <QList>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Objects of one type stored in blocks of many rather than one heap allocation each: a four-hour
// dive at one sample a second has 14400 profile samples and as many solenoid samples per
// controller. Readers see the list of pointers, in the order the objects were added; the pointers
// stay valid until clear(). The blocks grow from a few kilobytes (a short session stays small)
// to MaxBlockBytes (a long one takes few allocations, each below the size the allocator hands to
// the system as a mapping of its own).
//
// The store constructs and destroys its objects as exactly T, so a virtual destructor is called
// directly.
template<typename T>
class BlockStore
{
public:
    BlockStore() = default;
    ~BlockStore() { clear(); }
    BlockStore(const BlockStore &) = delete;
    BlockStore &operator=(const BlockStore &) = delete;

    // A new object made from `args`, kept by the store.
    template<typename... Args>
    T *emplace(Args &&...args)
    {
        T **pointer = extendPointers(1);
        T *stored = nullptr;
        try {
            stored = new (nextSlot()) T(std::forward<Args>(args)...);
        } catch (...) {
            m_pointers.removeLast();
            throw;
        }
        ++m_usedInLast;
        *pointer = stored;
        return stored;
    }
    // A copy of `item`, kept by the store.
    T *append(const T &item) { return emplace(item); }

    // Adds `count` default-made objects and hands each to `fill` with its place in the run
    // (0 .. count - 1): a run costs one growth of the pointer list, not one per object.
    template<typename Fill>
    void appendRun(int count, Fill &&fill)
    {
        if (count <= 0)
            return;
        const qsizetype first = m_pointers.size();
        T **pointers = extendPointers(count);
        int made = 0;
        try {
            while (made < count) {
                T *stored = new (nextSlot()) T();
                ++m_usedInLast;
                pointers[made++] = stored;
                fill(*stored, made - 1);
            }
        } catch (...) {
            // The list shows the objects made (the last perhaps half filled), no empty entry.
            m_pointers.resize(first + made);
            throw;
        }
    }

    // Destroys every object and gives back the store's memory.
    void clear()
    {
        for (std::size_t b = 0; b < m_blocks.size(); ++b) {
            const Block &block = m_blocks[b];
            if constexpr (!std::is_trivially_destructible_v<T>) {
                const int used = b + 1 == m_blocks.size() ? m_usedInLast : block.capacity;
                for (int i = 0; i < used; ++i)
                    block.items[i].T::~T();
            }
            ::operator delete(block.items, std::align_val_t(alignof(T)));
        }
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_pointers = QList<T *>(); // its room too
        m_usedInLast = 0;
    }

    // The bytes the store holds for its objects and their pointer list.
    qsizetype heldBytes() const
    {
        qsizetype bytes = m_pointers.capacity() * qsizetype(sizeof(T *));
        for (const Block &block : m_blocks)
            bytes += block.capacity * qsizetype(sizeof(T));
        return bytes;
    }

    const QList<T *> &pointers() const { return m_pointers; }
    operator const QList<T *> &() const { return m_pointers; }
    qsizetype size() const { return m_pointers.size(); }
    bool isEmpty() const { return m_pointers.isEmpty(); }
    T *at(qsizetype i) const { return m_pointers.at(i); }
    T *first() const { return m_pointers.first(); }
    T *last() const { return m_pointers.last(); }
    typename QList<T *>::const_iterator begin() const { return m_pointers.cbegin(); }
    typename QList<T *>::const_iterator end() const { return m_pointers.cend(); }

private:
    static constexpr std::size_t MaxBlockBytes = 64 * 1024;
    static constexpr int MaxBlockItems = int(std::max<std::size_t>(1, MaxBlockBytes / sizeof(T)));
    static constexpr int FirstBlockItems
        = int(std::max<std::size_t>(1, std::min<std::size_t>(MaxBlockItems, 4096 / sizeof(T))));

    struct Block
    {
        T *items;
        int capacity;
    };

    int lastCapacity() const { return m_blocks.empty() ? 0 : m_blocks.back().capacity; }
    // Where the next object goes, in a new block when the last one is full.
    T *nextSlot()
    {
        if (m_usedInLast == lastCapacity())
            addBlock(m_blocks.empty() ? FirstBlockItems : lastCapacity() * 2);
        return m_blocks.back().items + m_usedInLast;
    }
    // `count` more entries at the end of the pointer list (growing it by a share of its size,
    // not by `count`), to be written through the pointer returned.
    T **extendPointers(qsizetype count)
    {
        const qsizetype first = m_pointers.size();
        m_pointers.resize(first + count);
        return m_pointers.data() + first;
    }
    void addBlock(int capacity)
    {
        capacity = std::clamp(capacity, 1, MaxBlockItems);
        T *items = static_cast<T *>(
            ::operator new(sizeof(T) * std::size_t(capacity), std::align_val_t(alignof(T))));
        try {
            m_blocks.push_back(Block {items, capacity});
        } catch (...) {
            ::operator delete(items, std::align_val_t(alignof(T)));
            throw;
        }
        m_usedInLast = 0;
    }

    std::vector<Block> m_blocks;
    int m_usedInLast = 0;
    QList<T *> m_pointers;
};
