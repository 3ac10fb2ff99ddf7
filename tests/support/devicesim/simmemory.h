#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <map>

// A sparse byte memory: only pages that were written take space, and every address that was
// never written reads 0xFF, as erased flash and fresh EEPROM do. A colour display's 32 MiB
// profile memory therefore costs nothing until a test seeds part of it.
class SimMemory
{
public:
    static constexpr std::uint8_t Erased = 0xFF;

    QByteArray read(std::uint32_t address, int length) const;
    void write(std::uint32_t address, const QByteArray &bytes);
    void clear() { m_pages.clear(); }
    int pageCount() const { return int(m_pages.size()); }

private:
    static constexpr int PageBits = 8;
    static constexpr std::uint32_t PageSize = 1u << PageBits;
    using Page = std::array<std::uint8_t, PageSize>;

    std::map<std::uint32_t, Page> m_pages;
};
