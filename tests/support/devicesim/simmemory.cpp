#include "simmemory.h"

QByteArray SimMemory::read(std::uint32_t address, int length) const
{
    QByteArray out(length, char(Erased));
    for (int i = 0; i < length; ++i) {
        const std::uint32_t a = address + std::uint32_t(i);
        const auto page = m_pages.find(a >> PageBits);
        if (page != m_pages.end())
            out[i] = char(page->second[a & (PageSize - 1)]);
    }
    return out;
}

void SimMemory::write(std::uint32_t address, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const std::uint32_t a = address + std::uint32_t(i);
        auto page = m_pages.find(a >> PageBits);
        if (page == m_pages.end()) {
            Page fresh;
            fresh.fill(Erased);
            page = m_pages.emplace(a >> PageBits, fresh).first;
        }
        page->second[a & (PageSize - 1)] = std::uint8_t(bytes.at(i));
    }
}
