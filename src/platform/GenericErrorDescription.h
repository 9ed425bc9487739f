#pragma once

#include <QString>

namespace quillmere {

// The platform's generic description of an error that has no sentence of its own: it names the
// error's type and its code, e.g. "The operation couldn’t be completed.
// (Quillmere.AudioCapture.CaptureError error 0.)".
inline QString genericErrorDescription(const QString& type, int code)
{
    return QStringLiteral("The operation couldn’t be completed. (Quillmere.%1 error %2.)")
        .arg(type)
        .arg(code);
}

} // namespace quillmere
