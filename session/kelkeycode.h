#pragma once

#include <QtGlobal>

// Hides the sender's client kind in the 8-byte header of a remote-support frame. Six of the bytes
// are random filler; the kind is XOR-ed into the first and last byte so that only the receiver's
// unmasking, which folds all eight bytes together, gives it back. Only the low 16 bits of a kind
// travel.
class KelKeyCode
{
public:
    KelKeyCode() = default;
    virtual ~KelKeyCode();

    static constexpr int HeaderLength = 8;

    // Fills all eight header bytes; always true.
    bool maskClientKind(int kind, uchar header[HeaderLength]);
    // The kind folded out of a header, 0 to 65535.
    int unmaskClientKind(const uchar header[HeaderLength]);
};
