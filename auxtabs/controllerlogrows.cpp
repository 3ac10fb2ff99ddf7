/*
 * Turns a controller's logging area into listed rows in four steps. readArea() cuts the bytes into
 * decoded records. reconstructDateTimes() dates the undated records from the last time stamp and
 * finds the first Start of Dive. listingOrder() turns that index into the display order, and
 * rowTexts() and columnTitles() give cells and headers of matching count. Before any of this,
 * passesGate() decides whether the log's firmware writes such an area at all.
 */
#include "auxtabs/controllerlogrows.h"

#include "core/deviceids.h"
#include "core/firmwareversions.h"
#include "core/helpers.h"
#include "logmodel/vylog.h"

#include <cmath>

namespace ControllerLogRows {

namespace {

struct KindName
{
    int kind;
    const char *text;
};

constexpr KindName kindNames[] = {
    {ControllerLogRecord::StartOfDiveKind, "SOD"},
    {ControllerLogRecord::ResynchKind, "Resynch"},
    {ControllerLogRecord::SensorKind, "PPO2"},
    {ControllerLogRecord::EndOfDiveKind, "EOD"},
};

// Short names for the four known kinds; any other kind gives an empty cell.
QString kindText(int kind)
{
    for (const KindName &entry : kindNames) {
        if (entry.kind == kind)
            return QString::fromLatin1(entry.text);
    }
    return {};
}

// Flag cells carry a 0x prefix before their hexadecimal text.
QString flagText(int value)
{
    return QStringLiteral("0x%1").arg(ToHex(quint64(value), 2));
}

// The chain of dated records: the anchor's date-time and counter, and the counter of the last
// record that was dated.
struct Chain
{
    QDateTime anchor;
    double anchorFrc = 0;
    double lastFrc = 0;
    bool on = false;

    // Dates a record only while the chain is on and the record's counter is less than
    // ChainGapSeconds past the last dated one. For example, with anchor counter 1000.0, last
    // 1000.0 and record 1005.7, the gap is 5.7 < 12, so the record gets the anchor's time plus
    // trunc(5.7) = 5 s and becomes the new last. A record at 1020.0 after that (gap 14.3) switches
    // the chain off until the next time-stamped record.
    void follow(ControllerLogRecord &record)
    {
        if (!on)
            return;
        const double frc = record.frcSeconds();
        if (frc - lastFrc < ChainGapSeconds) {
            // The offset is measured from the anchor, not from the previous record, so truncation
            // never builds up along the chain.
            record.setDateTime(anchor.addSecs(qint64(std::trunc(frc - anchorFrc))));
            lastFrc = frc;
        } else {
            on = false;
        }
    }
};

} // namespace

const QList<int> &knownKinds()
{
    // Built once on the first call and shared by every later caller.
    static const QList<int> kinds
        = {ControllerLogRecord::StartOfDiveKind, ControllerLogRecord::ResynchKind,
           ControllerLogRecord::SensorKind, ControllerLogRecord::EndOfDiveKind};
    return kinds;
}

bool passesGate(const VyLog *log)
{
    // A missing log or one that is not loaded never passes.
    if (!log || !log->isLoaded())
        return false;
    // Any display other than the colour one uses the mono minimum.
    const int minimum = log->memoryImage().displayId() == DeviceIds::ColourDisplay
        ? FirmwareVersions::ColourControllerLoggingFrom
        : FirmwareVersions::MonoControllerLoggingFrom;
    return log->firmwareVersion() >= minimum;
}

Records readArea(int size, const ControllerLogCsv::ByteReader &byteAt, int loggingFormat)
{
    Records records;
    if (size <= 0)
        return records;
    // Rounds up so that a part-filled last slot still gets its record; for example, size 40 gives
    // (40 + 15) / 16 = 3.
    records.reserve(size_t((size + ControllerLogRecord::Size - 1) / ControllerLogRecord::Size));
    for (int position = 0; position < size; position += ControllerLogRecord::Size) {
        // The record index is the slot number: positions 0, 16 and 32 give 0, 1 and 2.
        auto record = std::make_unique<ControllerLogRecord>(position / ControllerLogRecord::Size,
                                                            loggingFormat);
        for (int i = 0; i < ControllerLogRecord::Size; ++i) {
            const int at = position + i;
            // Bytes at or past size read as zero; with size 40, the third record reads bytes 32-39
            // followed by eight zeros.
            record->setByte(i, at < size ? byteAt(at) : 0);
        }
        record->decode();
        records.push_back(std::move(record));
    }
    return records;
}

int reconstructDateTimes(Records &records, int loggingFormat)
{
    int firstStart = -1;
    // Only formats 1 and 2 are dated by chaining; in every format the first Start of Dive is still
    // found.
    const bool chained = loggingFormat == 1 || loggingFormat == 2;
    Chain chain;
    for (size_t i = 0; i < records.size(); ++i) {
        ControllerLogRecord &record = *records[i];
        if (record.kind() == ControllerLogRecord::StartOfDiveKind && firstStart < 0)
            firstStart = int(i);
        if (!chained)
            continue;
        // A time-stamped record restarts the chain from its own date and counter; every other
        // record tries to follow it.
        if (record.isTimeStamped()) {
            chain.anchor = record.dateTime();
            chain.anchorFrc = record.frcSeconds();
            chain.lastFrc = chain.anchorFrc;
            chain.on = true;
        } else {
            chain.follow(record);
        }
    }
    // The slots before the first Start of Dive were written after the last slot.
    if (chained) {
        // Nothing runs when there is no Start of Dive (-1) or it sits at slot 0. Otherwise the
        // chain state left by the last slot, on or off, carries on into slots 0 to firstStart-1.
        for (int i = 0; i < firstStart; ++i)
            chain.follow(*records[size_t(i)]);
    }
    return firstStart;
}

QList<int> listingOrder(int count, int firstStart, bool unwrap)
{
    QList<int> order;
    order.reserve(qMax(count, 0));
    // For example, count 5 with firstStart 3 and unwrap gives 3, 4, 0, 1, 2, while a firstStart of
    // -1 or out of range gives 0 to 4. A count of 0 or less gives an empty list, because the loop
    // never reaches the modulo.
    const int start = (unwrap && firstStart >= 0 && firstStart < count) ? firstStart : 0;
    for (int i = 0; i < count; ++i)
        order.append((start + i) % count);
    return order;
}

QStringList rowTexts(const ControllerLogRecord &record, bool showData)
{
    const int kind = record.kind();
    // FRC and Date / Time are filled only for the four named kinds, and the dive number only for
    // time-stamped records.
    const bool known = knownKinds().contains(kind);
    const bool sensor = kind == ControllerLogRecord::SensorKind;
    const QString none;
    const auto fixed
        = [](double value, int decimals) { return QString::number(value, 'f', decimals); };

    QStringList cells;
    cells << QString::number(record.recordIndex());
    cells << (known ? fixed(record.frcSeconds(), 3) : none);
    cells << kindText(kind);
    if (showData)
        cells << record.hexText();
    cells << (record.isTimeStamped() ? QString::number(record.diveNumber()) : none);
    const QDateTime when = record.dateTime();
    cells << (known && when.isValid() ? when.toString(QStringLiteral("dd/MM/yyyy h:mm:ss")) : none);
    if (sensor) {
        cells << fixed(record.sensor1(), 2) << fixed(record.sensor2(), 2)
              << fixed(record.sensor3(), 2) << fixed(record.o2Average(), 2)
              << fixed(record.battery1(), 1) << fixed(record.battery2(), 1)
              << flagText(record.errors()) << flagText(record.configFlags())
              << flagText(record.statusFlags()) << flagText(record.cellValidation())
              << flagText(record.systemValidation());
    } else {
        // Non-sensor rows fill the eleven sensor, battery and flag columns with blanks, so every
        // row has as many cells as columnTitles() gives titles for the same showData.
        for (int i = 0; i < 11; ++i)
            cells << none;
    }
    return cells;
}

QStringList columnTitles(bool showData, const QString &recordTitle)
{
    // Three titles, then Data when shown, then thirteen more: 16 or 17 columns, matching
    // rowTexts().
    QStringList titles = {QStringLiteral("Slot"), QStringLiteral("FRC"), recordTitle};
    if (showData)
        titles << QStringLiteral("Data");
    titles << QStringLiteral("Dive Number") << QStringLiteral("Date / Time")
           << QStringLiteral("Sensor 1") << QStringLiteral("Sensor 2") << QStringLiteral("Sensor 3")
           << QStringLiteral("O2 Avg") << QStringLiteral("Battery 1") << QStringLiteral("Battery 2")
           << QStringLiteral("Errors") << QStringLiteral("Config Flags")
           << QStringLiteral("Status Flags") << QStringLiteral("Cell Validation")
           << QStringLiteral("System Validation");
    return titles;
}

} // namespace ControllerLogRows
