/*
 * Builds an application folder from an AppSpec, zips it under the test root, and signs bytes with
 * an Ed25519 key generated on the spot. packageOf() calls makeApp() and returns the bytes of the
 * zip, which SigningKey::sign() can take as they are. Problems with the zip program or the key
 * file are reported as GoogleTest failures.
 */
#pragma once

// Update packages as a release makes them: an application folder, its zip, and a maker's key
// that signs it.

#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace quillmere::test {

// A maker's key made for this run; only its public half goes into the (isolated) settings.
class SigningKey
{
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QString publicBase64() const
    {
        unsigned char raw[32];
        // Holds the buffer's room going in and the bytes written coming out. An Ed25519 public key
        // has 32, which Base64 turns into 44 characters.
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(raw), qsizetype(size)).toBase64());
    }

    QByteArray sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = signature.size();
        // No digest is named because Ed25519 hashes the message itself, in one shot. The 64
        // signature bytes become 88 Base64 characters plus the newline.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), data.size());
        return signature.toBase64() + "\n";
    }

    void writePrivatePem(const QString& path) const
    {
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        // ASSERT_TRUE leaves this function alone; the calling test goes on unless it checks for a
        // fatal failure.
        ASSERT_TRUE(file);
        PEM_write_PrivateKey(file, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(file);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

struct AppSpec
{
    QString identifier = "com.quillmere.app";
    QString version = "2.0";
    std::optional<QString> minimumOS;
    // False leaves out bin/quillmere altogether, not just its execute permission.
    bool executable = true;
    QByteArray program = "#!/bin/sh\nexit 0\n";
    QByteArray info; // replaces app-info.json when set
};

// An application directory "<parent>/Quillmere" as a release or an installation holds it.
inline QString makeApp(const QString& parent, const AppSpec& spec)
{
    const QString app = parent + "/Quillmere";
    // Clears what an earlier spec left in the same parent, such as a program when this spec has
    // none.
    QDir(app).removeRecursively();
    QDir().mkpath(app + "/lib");
    test::writeFile(app + "/lib/resources.dat", "resources of " + spec.version.toUtf8());
    QByteArray info = spec.info;
    // An empty value counts as not set. The defaults then give {"identifier": "com.quillmere.app",
    // "version": "2.0"}; values are inserted as they stand, so they must need no JSON escaping.
    if (info.isEmpty()) {
        info = "{\"identifier\": \"" + spec.identifier.toUtf8() + "\", \"version\": \"" +
               spec.version.toUtf8() + "\"";
        if (spec.minimumOS)
            info += ", \"minimum_os\": \"" + spec.minimumOS->toUtf8() + "\"";
        info += "}";
    }
    test::writeFile(app + "/app-info.json", info);
    if (spec.executable) {
        test::writeFile(app + "/bin/quillmere", spec.program);
        QFile::setPermissions(app + "/bin/quillmere", QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
    }
    return app;
}

// The zip of a release: one top-level folder Quillmere/, Unix modes kept.
inline QByteArray packageOf(const AppSpec& spec)
{
    // Gives each call in this process a folder of its own, so that zip starts a new archive
    // instead of adding to the last one.
    static int count = 0;
    const QString folder = test::testRoot() + QStringLiteral("/packages/%1").arg(++count);
    makeApp(folder, spec);
    QProcess zip;
    // Run from inside the folder, so that names in the zip begin with Quillmere/ and not with the
    // test root's path.
    zip.setWorkingDirectory(folder);
    zip.start("/usr/bin/zip", {"-r", "-y", "-q", "package.zip", "Quillmere"});
    EXPECT_TRUE(zip.waitForFinished());
    EXPECT_EQ(zip.exitCode(), 0);
    return test::readFile(folder + "/package.zip");
}

} // namespace quillmere::test
