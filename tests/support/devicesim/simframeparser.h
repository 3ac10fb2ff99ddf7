#pragma once

#include "simframe.h"

#include <QByteArray>

// Cuts the byte stream that the program sends into command frames, the way the Bridge does: it
// hunts for the start byte and "Kel", takes the length from byte 9 (data follows only for
// commands whose bit 0 is clear), and hands out each complete frame with its checksum tested.
// Bytes that cannot start a frame are counted and skipped.
class SimFrameParser
{
public:
    void feed(const char *bytes, int count);
    // Takes the next complete frame; false when none is complete yet.
    bool next(SimFrame *frame);
    // Drops a partial frame (the Bridge does so after a pause in the middle of a frame).
    void reset();

    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }
    int skippedBytes() const { return m_skipped; }

private:
    void resynchronise();

    QByteArray m_buffer;
    int m_skipped = 0;
};
