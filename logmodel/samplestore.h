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
        if (m_usedInLast == lastCapacity())
            addBlock(m_blocks.empty() ? FirstBlockItems : lastCapacity() * 2);
        Block &block = m_blocks.back();
        T *stored = new (block.items + m_usedInLast) T(std::forward<Args>(args)...);
        ++m_usedInLast;
        m_pointers.append(stored);
        return stored;
    }
    // A copy of `item`, kept by the store.
    T *append(const T &item) { return emplace(item); }

    // Room for `count` objects in all without a further allocation of blocks or pointers.
    void reserve(qsizetype count)
    {
        m_pointers.reserve(count);
        const qsizetype missing = count - m_pointers.size() - (lastCapacity() - m_usedInLast);
        if (missing > 0 && m_usedInLast == lastCapacity())
            addBlock(int(std::min<qsizetype>(missing, MaxBlockItems)));
    }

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
        m_pointers.clear();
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
    qsizetype count() const { return m_pointers.size(); }
    bool isEmpty() const { return m_pointers.isEmpty(); }
    T *at(qsizetype i) const { return m_pointers.at(i); }
    T *operator[](qsizetype i) const { return m_pointers.at(i); }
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
    void addBlock(int capacity)
    {
        capacity = std::clamp(capacity, 1, MaxBlockItems);
        m_blocks.reserve(m_blocks.size() + 1);
        T *items = static_cast<T *>(
            ::operator new(sizeof(T) * std::size_t(capacity), std::align_val_t(alignof(T))));
        m_blocks.push_back(Block {items, capacity});
        m_usedInLast = 0;
    }

    std::vector<Block> m_blocks;
    int m_usedInLast = 0;
    QList<T *> m_pointers;
};
