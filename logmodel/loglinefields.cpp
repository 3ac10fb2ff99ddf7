#include "logmodel/loglinefields.h"

namespace LogLineFields {

const HexPairTable &pairTable(bool lowerCase)
{
    if (lowerCase) {
        static const HexPairTable either(HexDigits);
        return either;
    }
    static const HexPairTable upper(HexDigitTable {false});
    return upper;
}

} // namespace LogLineFields
