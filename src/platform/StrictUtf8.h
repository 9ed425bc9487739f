#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillmere::StrictUtf8 {

// True when the bytes are well-formed UTF-8 throughout: no stray continuation bytes, no
// overlong forms, no surrogates, and no character cut off at the end.
bool isValid(QByteArrayView bytes);

// The decoded text, or nothing when the bytes are not valid UTF-8.
std::optional<QString> decode(QByteArrayView bytes);

} // namespace quillmere::StrictUtf8
