#pragma once

// Orders records that begin with an int key, for qsort: -1 when a's key is smaller, 1 when it is
// larger, 0 when the keys are equal.
inline int CompareInts(const void *a, const void *b)
{
    const int x = *static_cast<const int *>(a);
    const int y = *static_cast<const int *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
