/*
 * Checks an update from two sides that do not call each other. isTrusted() compares the
 * app-info.json of an unpacked directory with what is expected, and verifyPackageSignature() tests
 * the package bytes against a public key. The first says nothing about who made the package, so a
 * caller needs both. Missing identifiers or versions, undecodable text and OpenSSL errors all come
 * out as a plain false.
 */
#include "update/UpdateVerification.h"

#include "platform/Preferences.h"
#include "update/OSVersion.h"
#include "update/UpdateBuildSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

namespace quillmere::UpdateVerification {

namespace {

std::optional<QByteArray> decodeBase64(const QByteArray& text, qsizetype expectedSize)
{
    // Strict decoding stops at white space too, so trimmed() is what lets a signature file end in
    // a newline.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error to zero bytes; the size check is what rejects it.
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

QString applicationIdentifier()
{
    return QStringLiteral("com.quillmere.app");
}

std::optional<QString> infoValue(const QString& applicationDirectory, const QString& key)
{
    QFile file(applicationDirectory + QStringLiteral("/app-info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonValue value = document.object().value(key);
    if (!document.isObject() || !value.isString())
        return std::nullopt;
    return value.toString();
}

bool isTrusted(const QString& applicationDirectory, const QString& expectedVersion)
{
    // A missing value is an empty optional, which never equals a string, so it fails here just
    // like a wrong one.
    if (infoValue(applicationDirectory, QStringLiteral("identifier")) != applicationIdentifier())
        return false;
    if (infoValue(applicationDirectory, QStringLiteral("version")) != expectedVersion)
        return false;
    // Unlike the two values above, this one may be absent: then there is no minimum to meet.
    const auto minimum = infoValue(applicationDirectory, QStringLiteral("minimum_os"));
    return !minimum || OSVersion::current().isAtLeast(*minimum);
}

QString publicKey()
{
    // The built-in key steps in only when the setting yields no value. A setting of the wrong form
    // is still used, and verifyPackageSignature() then returns false.
    return Preferences::stringValue(QStringLiteral("com.quillmere.updatePublicKey"))
        .value_or(UpdateBuildSettings::defaultPublicKey());
}

bool verifyPackageSignature(const QByteArray& package, const QByteArray& signatureBase64,
                            const QString& publicKeyBase64)
{
    const auto signature = decodeBase64(signatureBase64, 64);
    const auto key = decodeBase64(publicKeyBase64.toLatin1(), 32);
    if (!signature || !key)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->constData()),
                                    key->size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument must stay null, and OpenSSL offers it
    // only through the one-shot EVP_DigestVerify, not in pieces.
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match; a wrong signature gives 0 and other errors may be negative, so the
    // result must not be used as a truth value.
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
               signature->size(), reinterpret_cast<const unsigned char*>(package.constData()),
               package.size()) == 1;
}

} // namespace quillmere::UpdateVerification
