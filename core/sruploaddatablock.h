#pragma once

#include "core/srdatablock.h"

#include <QStringList>

// The payload of a type-49 record: the text lines of an update file as entries
// [n (u16 big-endian)][n Latin-1 characters].
class SRUploadDataBlock : public SRDataBlock
{
public:
    SRUploadDataBlock();
    ~SRUploadDataBlock() override;

    // Appends one line per entry; false when an entry runs past the end (the lines before it stay).
    bool GetLines(QStringList &lines) const;
};
