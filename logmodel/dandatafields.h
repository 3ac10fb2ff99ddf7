#pragma once

#include <QString>

#include <array>

// The DAN DL7 values that a log carries in its 0xD0 lines, kept as texts in 47 slots. Which
// (segment, field) pair lands in which slot is fixed; every other value is dropped.
class DanDataFields
{
public:
    static constexpr int FieldCount = 47;

    DanDataFields() = default;

    void clear();
    // The text of one slot; empty for a slot outside 0-46.
    QString field(int slot) const;

    // The index (0-8) of the line's DL7 segment identifier, -1 for an unknown one.
    static int segmentIndex(const QString &line);
    // The slot that a segment index and field number fill, -1 when the value is not kept.
    static int slotOf(int segment, int fieldNumber);
    // Stores the value of one 0xD0 line in its slot, replacing an earlier one. Returns whether
    // the line filled a slot; a line that names none changes nothing.
    bool parseLine(const QString &line);

private:
    std::array<QString, FieldCount> m_fields;
};
