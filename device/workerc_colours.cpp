// The colour display's two custom themes: a 128-byte flash block, Custom 1 in bytes 0-62 and
// Custom 2 in bytes 64-126. Bytes 63 and 127 belong to the display and are never written.

#include "core/detaillogging.h"
#include "core/deviceids.h"
#include "core/devicelist.h"
#include "device/kelcomms.h"
#include "workerc.h"

#include <QDebug>

#include <cstring>

namespace {

constexpr unsigned char FlashKind = 1;
constexpr int CustomColoursItem = 5;
constexpr int HalfSize = 64; // one read covers one half with its spare byte
constexpr int ThemeBytes = 63; // what is written of each half
constexpr int BlockSize = 2 * HalfSize;

} // namespace

bool WorkerC::customColoursAddress(unsigned int &address) const
{
    int start = 0;
    if (!GlobalDeviceList.GetItemStart(DeviceIds::ColourDisplay, CustomColoursItem, start))
        return false;
    address = unsigned(start);
    return true;
}

void WorkerC::GetCustomColors()
{
    BusyScope busy(this);
    unsigned int address = 0;
    if (!customColoursAddress(address))
        return;
    QByteArray colors(BlockSize, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(colors.data());
    for (int half = 0; half < 2; ++half) {
        if (!m_comms->Read(DeviceIds::ColourDisplay, FlashKind, address + unsigned(half * HalfSize),
                           HalfSize, bytes + half * HalfSize)) {
            if (traced())
                qCDebug(detailLogging).noquote()
                    << "WorkerC::GetCustomColors() - Read failed, Clearing WorkInProgress";
            return;
        }
    }
    emitResult(&WorkerC::GetCustomColorsResult, colors);
}

void WorkerC::SetCustomColors(bool custom1, bool custom2, QByteArray colors)
{
    BusyScope busy(this);
    emitResult(&WorkerC::SetCustomColorsResult, writeCustomColours(custom1, custom2, colors));
}

bool WorkerC::writeCustomColours(bool custom1, bool custom2, const QByteArray &colors)
{
    unsigned int address = 0;
    if (!customColoursAddress(address))
        return false;

    // The halves as the display holds them, for a half the caller does not replace.
    unsigned char current[2][HalfSize] = {};
    if (!(custom1 && custom2)) {
        for (int half = 0; half < 2; ++half) {
            if (!m_comms->Read(DeviceIds::ColourDisplay, FlashKind,
                               address + unsigned(half * HalfSize), HalfSize, current[half])) {
                if (traced())
                    qCDebug(detailLogging).noquote()
                        << QStringLiteral("WorkerC::SetCustomColors() - Read Custom %1 "
                                          "Failed")
                               .arg(half + 1);
                return false;
            }
        }
    }

    // A block too short for a half it should supply is refused rather than read past its end.
    const bool take[2] = {custom1, custom2};
    unsigned char halves[2][ThemeBytes];
    for (int half = 0; half < 2; ++half) {
        if (take[half]) {
            if (colors.size() < half * HalfSize + ThemeBytes) {
                if (traced())
                    qCDebug(detailLogging).noquote()
                        << "WorkerC::SetCustomColors() - Colour block too short";
                return false;
            }
            std::memcpy(halves[half], colors.constData() + half * HalfSize, ThemeBytes);
        } else {
            std::memcpy(halves[half], current[half], ThemeBytes);
        }
    }

    for (int half = 0; half < 2; ++half) {
        if (!m_comms->WriteAndVerify(DeviceIds::ColourDisplay, FlashKind,
                                     address + unsigned(half * HalfSize), ThemeBytes,
                                     halves[half])) {
            if (traced())
                qCDebug(detailLogging).noquote()
                    << QStringLiteral("WorkerC::SetCustomColors() - Write Custom %1 Failed")
                           .arg(half + 1);
            return false;
        }
    }
    return true;
}
