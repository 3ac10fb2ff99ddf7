#pragma once

#include <QList>

#include <memory>

// A list that owns the objects it holds: what a log session decodes (its samples, dive headers,
// solenoid samples, battery and pressure-sensor readings), the device worker's transfer areas.
// Items go in as std::unique_ptr and are deleted with the list, by removeAt or by clear();
// readers see the plain pointer list, whose pointers stay valid until their item is removed.
// Not copyable: the items have one owner.
template<typename T>
class OwnedList
{
public:
    using const_iterator = typename QList<T *>::const_iterator;
    using const_reverse_iterator = typename QList<T *>::const_reverse_iterator;

    OwnedList() = default;
    ~OwnedList() { clear(); }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;

    // Appends and returns the item, now owned by the list.
    T *append(std::unique_ptr<T> item)
    {
        m_items.append(item.get());
        return item.release();
    }
    void removeAt(qsizetype i) { delete m_items.takeAt(i); }
    void clear()
    {
        qDeleteAll(m_items);
        m_items.clear();
    }

    const QList<T *> &items() const { return m_items; }
    operator const QList<T *> &() const { return m_items; }

    qsizetype size() const { return m_items.size(); }
    qsizetype count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    T *at(qsizetype i) const { return m_items.at(i); }
    T *operator[](qsizetype i) const { return m_items.at(i); }
    T *first() const { return m_items.first(); }
    T *last() const { return m_items.last(); }
    T *constFirst() const { return m_items.constFirst(); }
    T *constLast() const { return m_items.constLast(); }
    const_iterator begin() const { return m_items.cbegin(); }
    const_iterator end() const { return m_items.cend(); }
    const_iterator cbegin() const { return m_items.cbegin(); }
    const_iterator cend() const { return m_items.cend(); }
    const_reverse_iterator crbegin() const { return m_items.crbegin(); }
    const_reverse_iterator crend() const { return m_items.crend(); }

private:
    QList<T *> m_items;
};
