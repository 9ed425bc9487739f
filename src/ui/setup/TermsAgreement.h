#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace quillmere {

// The user's acceptance of the terms of use, kept in the preferences and read afresh on every
// call. The forms that take their inputs are the rules; the others read the preferences, the
// resources and the build.
namespace TermsAgreement {

inline constexpr char currentVersion[] = "1.1";
inline constexpr char acceptedVersionKey[] = "com.quillmere.acceptedTermsVersion";
inline constexpr char acceptedDateKey[] = "com.quillmere.acceptedTermsDate";
inline constexpr char recordsKey[] = "com.quillmere.agreementRecords";

// The action texts of the two places where the user agrees.
inline constexpr char updatedTermsAction[] =
    "Checked \"I agree to the updated Terms and acknowledge the Privacy Notice.\" and clicked "
    "\"Agree and continue\" on the updated-terms screen";
inline constexpr char onboardingAction[] =
    "Checked \"I am at least 18, agree to the Terms of Use, and acknowledge the Privacy Notice.\" "
    "and clicked \"Agree and continue\" on the first-launch screen";

// The stored accepted version is the current one.
bool isAccepted(const std::optional<QString>& stored);
bool isAccepted();
// A version was accepted that is neither the current one nor "2026-10".
bool acceptedEarlierVersion(const std::optional<QString>& stored);
bool acceptedEarlierVersion();

// The terms the user accepted before, Legal/terms-<stored>.html, when that file exists.
std::optional<QUrl> previousTermsURL(const std::optional<QString>& stored,
                                     const std::optional<QDir>& resources);
std::optional<QUrl> previousTermsURL();

// Lower-case hex SHA-256 over the terms of use, then the privacy notice; a document that cannot
// be read whole is left out (the digest of nothing when neither can be read).
QString documentsDigest(const std::optional<QDir>& resources);
QString documentsDigest();

// One agreement record: six string values.
QVariantMap makeRecord(const QDateTime& now, const QString& digest, const QString& shortVersion,
                       const QString& buildNumber, const QString& action);
// The stored records with `record` appended; a stored value that is not a list of string
// dictionaries is dropped.
QVariantList appendRecord(const QVariant& stored, const QVariantMap& record);

// Records an acceptance of the current version at `now`: version, date, and one more agreement
// record naming `action`.
void accept(const QString& action, const QDateTime& now);
void accept(const QString& action);

} // namespace TermsAgreement
} // namespace quillmere
