#include "ui/setup/TermsAgreement.h"

#include "platform/Preferences.h"
#include "records/JsonConventions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

namespace quillmere::TermsAgreement {

namespace {

// The legal documents installed beside the application.
QString legalFile(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmere/Legal/") +
           name + QStringLiteral(".html");
}

QString orQuestionMark(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}

} // namespace

bool isAccepted()
{
    return Preferences::stringValue(QLatin1String(acceptedVersionKey)) ==
           QLatin1String(currentVersion);
}

bool acceptedEarlierVersion()
{
    const auto stored = Preferences::stringValue(QLatin1String(acceptedVersionKey));
    return stored && *stored != QLatin1String("2026-10") &&
           *stored != QLatin1String(currentVersion);
}

QString documentsDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* name : {"terms", "privacy"}) {
        QFile file(legalFile(QLatin1String(name)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (file.error() == QFile::NoError)
            hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

void accept(const QString& action)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Preferences::setString(QLatin1String(acceptedVersionKey), QLatin1String(currentVersion));
    Preferences::setDouble(QLatin1String(acceptedDateKey), Json::fromDateTime(now));
    const QString version = orQuestionMark(QCoreApplication::applicationVersion());
    QVariantMap record;
    record[QStringLiteral("termsVersion")] = QLatin1String(currentVersion);
    record[QStringLiteral("noticeVersion")] = QLatin1String(currentVersion);
    record[QStringLiteral("documentsSHA256")] = documentsDigest();
    record[QStringLiteral("appVersion")] =
        version + QStringLiteral(" (") + version + QLatin1Char(')');
    record[QStringLiteral("time")] = now.toString(Qt::ISODate);
    record[QStringLiteral("action")] = action;
    QList<QVariantMap> records =
        Preferences::dictionaryList(QLatin1String(recordsKey)).value_or(QList<QVariantMap>{});
    records.append(record);
    Preferences::setDictionaryList(QLatin1String(recordsKey), records);
}

} // namespace quillmere::TermsAgreement
