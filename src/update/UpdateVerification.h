#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillmere {

// Whether a downloaded update comes from Quillmere's maker and is the version that was asked for.
namespace UpdateVerification {

// The identifier every Quillmere application directory carries in its app-info.json.
QString applicationIdentifier();

// The string value of `key` in "<applicationDirectory>/app-info.json"; none when the file is
// missing or malformed, or the value is not a string.
std::optional<QString> infoValue(const QString& applicationDirectory, const QString& key);

// The application's identifier is Quillmere's, its version is exactly `expectedVersion`
// ("1.2" is not "1.2.0") and this system meets its minimum version, if it names one.
bool isTrusted(const QString& applicationDirectory, const QString& expectedVersion);

// The maker's public key: the setting "com.quillmere.updatePublicKey" when present, else the
// one built in. Base64 of the 32 raw bytes of an Ed25519 key.
QString publicKey();

// Checks a detached Ed25519 signature (base64, surrounding white space ignored) over the exact
// package bytes. Anything undecodable, or an empty key, fails.
bool verifyPackageSignature(const QByteArray& package, const QByteArray& signatureBase64,
                            const QString& publicKeyBase64);

} // namespace UpdateVerification
} // namespace quillmere
