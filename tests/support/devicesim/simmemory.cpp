#include "simmemory.h"

#include <algorithm>
#include <cstring>

// Both walk the range a page at a time: a test that seeds or peeks a whole log memory does so in
// one page look-up per 256 bytes, not one per byte, and so holds the simulator (which answers
// nothing meanwhile) for as short a time as it can.

QByteArray SimMemory::read(std::uint32_t address, int length) const
{
    QByteArray out(length, char(Erased));
    int done = 0;
    while (done < length) {
        // Addresses wrap at 4 GiB, as a byte-wise walk would.
        const std::uint32_t a = address + std::uint32_t(done);
        const std::uint32_t offset = a & (PageSize - 1);
        const int chunk = std::min(length - done, int(PageSize - offset));
        const auto page = m_pages.find(a >> PageBits);
        if (page != m_pages.end())
            std::memcpy(out.data() + done, page->second.data() + offset, size_t(chunk));
        done += chunk;
    }
    return out;
}

void SimMemory::write(std::uint32_t address, const QByteArray &bytes)
{
    const int length = int(bytes.size());
    int done = 0;
    while (done < length) {
        const std::uint32_t a = address + std::uint32_t(done);
        const std::uint32_t offset = a & (PageSize - 1);
        const int chunk = std::min(length - done, int(PageSize - offset));
        auto page = m_pages.find(a >> PageBits);
        if (page == m_pages.end()) {
            Page fresh;
            fresh.fill(Erased);
            page = m_pages.emplace(a >> PageBits, fresh).first;
        }
        std::memcpy(page->second.data() + offset, bytes.constData() + done, size_t(chunk));
        done += chunk;
    }
}
