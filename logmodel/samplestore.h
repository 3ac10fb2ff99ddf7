#pragma once

#include "logmodel/logsample.h"

#include <QList>

#include <memory>
#include <new>
#include <utility>
#include <vector>

// A session's samples, stored in blocks of many samples rather than one heap object each: a
// four-hour dive at one sample a second has 14400 of them. Readers see the list of pointers,
// which stay valid until clear().
class SampleStore
{
public:
    SampleStore() = default;
    ~SampleStore() { clear(); }
    SampleStore(const SampleStore &) = delete;
    SampleStore &operator=(const SampleStore &) = delete;

    // A copy of `sample`, kept by the store.
    LogSample *append(const LogSample &sample)
    {
        if (m_usedInLast == BlockSamples) {
            m_blocks.emplace_back(static_cast<LogSample *>(::operator new(
                sizeof(LogSample) * BlockSamples, std::align_val_t(alignof(LogSample)))));
            m_usedInLast = 0;
        }
        LogSample *stored = new (m_blocks.back().get() + m_usedInLast) LogSample(sample);
        ++m_usedInLast;
        m_pointers.append(stored);
        return stored;
    }
    void clear()
    {
        for (LogSample *sample : std::as_const(m_pointers))
            sample->~LogSample();
        m_pointers.clear();
        m_blocks.clear();
        m_usedInLast = BlockSamples;
    }
    const QList<LogSample *> &pointers() const { return m_pointers; }
    qsizetype size() const { return m_pointers.size(); }
    bool isEmpty() const { return m_pointers.isEmpty(); }
    LogSample *at(qsizetype i) const { return m_pointers.at(i); }
    LogSample *last() const { return m_pointers.last(); }

private:
    static constexpr int BlockSamples = 256;
    struct BlockDeleter
    {
        void operator()(LogSample *block) const
        {
            ::operator delete(block, std::align_val_t(alignof(LogSample)));
        }
    };
    std::vector<std::unique_ptr<LogSample, BlockDeleter>> m_blocks;
    int m_usedInLast = BlockSamples;
    QList<LogSample *> m_pointers;
};
