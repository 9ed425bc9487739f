#pragma once

#include <QString>

namespace quillmere {

// The user's acceptance of the terms of use, kept in the preferences and read afresh on every
// call.
namespace TermsAgreement {

inline constexpr char currentVersion[] = "1.1";
inline constexpr char acceptedVersionKey[] = "com.quillmere.acceptedTermsVersion";
inline constexpr char acceptedDateKey[] = "com.quillmere.acceptedTermsDate";
inline constexpr char recordsKey[] = "com.quillmere.agreementRecords";

// The stored accepted version is the current one.
bool isAccepted();
// A version was accepted that is neither the current one nor "2026-10".
bool acceptedEarlierVersion();
// Lower-case hex SHA-256 of the terms of use and the privacy notice among the resources (the
// digest of nothing when neither can be read).
QString documentsDigest();
// Records an acceptance of the current version: version, date, and one more agreement record
// naming `action`.
void accept(const QString& action);

} // namespace TermsAgreement
} // namespace quillmere
