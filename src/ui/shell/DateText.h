#pragma once

#include <QDateTime>
#include <QString>

namespace quillmere::DateText {

// A moment in the platform's short styles for the user's locale (or `locale`, e.g. "en_US") and
// the local time zone: "10:00 PM" for the time alone, "12/15/26, 10:00 PM" with the date.
QString shortTime(const QDateTime& moment, const QString& locale = {});
QString shortDateTime(const QDateTime& moment, const QString& locale = {});

} // namespace quillmere::DateText
