#pragma once

#include <QString>
#include <QUrl>

namespace quillmere {

// The feedback e-mail: a message prepared in the user's mail program, never sent by the app.
namespace Feedback {

// The address is a preference; this is its value when none is stored.
inline constexpr char addressKey[] = "com.quillmere.feedbackAddress";
inline constexpr char defaultAddress[] = "feedback@quillmere.app";

// Physical memory in whole GiB, halves away from zero.
qint64 memoryFigure(quint64 bytes);
// The prepared text; `version` empty reads "?".
QString body(const QString& version, const QString& systemName, quint64 memoryBytes);
// mailto:<address>?subject=…&body=…; invalid when the address makes no URL.
QUrl url(const QString& address, const QString& body);
// The running system's name and version, as the mail names it.
QString systemName();

// The message for this application and machine, to the stored address; invalid when that
// address makes no URL.
QUrl message(quint64 memoryBytes);

} // namespace Feedback
} // namespace quillmere
