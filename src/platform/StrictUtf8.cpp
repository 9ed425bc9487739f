/*
 * Walks the bytes one character at a time, the lead byte fixing the length and the second byte's
 * range, and converts to QString only after the whole input has passed.
 */
#include "platform/StrictUtf8.h"

namespace quillmere::StrictUtf8 {

bool isValid(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Only the second byte's range ever narrows: E0 9F BF would spell U+07FF, which fits in
        // two bytes, so after E0 it starts at A0.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // Must precede the reads below: with i = 4, n = 5 and length 2, p[5] is past the end.
        if (i + length > n)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

std::optional<QString> decode(QByteArrayView bytes)
{
    if (!isValid(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace quillmere::StrictUtf8
