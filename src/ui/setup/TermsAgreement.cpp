#include "ui/setup/TermsAgreement.h"

#include "platform/Preferences.h"
#include "records/JsonConventions.h"
#include "ui/setup/AppInfo.h"
#include "ui/setup/AppResources.h"
#include "ui/setup/LegalDocument.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace quillmere::TermsAgreement {

namespace {

std::optional<QString> storedVersion()
{
    return Preferences::stringValue(QLatin1String(acceptedVersionKey));
}

bool isStringDictionary(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value().typeId() != QMetaType::QString)
            return false;
    return true;
}

} // namespace

bool isAccepted(const std::optional<QString>& stored)
{
    return stored == QLatin1String(currentVersion);
}

bool isAccepted()
{
    return isAccepted(storedVersion());
}

bool acceptedEarlierVersion(const std::optional<QString>& stored)
{
    return stored && *stored != QLatin1String("2026-10") &&
           *stored != QLatin1String(currentVersion);
}

bool acceptedEarlierVersion()
{
    return acceptedEarlierVersion(storedVersion());
}

std::optional<QUrl> previousTermsURL(const std::optional<QString>& stored,
                                     const std::optional<QDir>& resources)
{
    if (!stored || *stored == QLatin1String(currentVersion) || !resources)
        return std::nullopt;
    // The version names a file; one that would step out of the legal folder names none.
    if (stored->contains(QLatin1Char('/')) || stored->contains(QStringLiteral("..")))
        return std::nullopt;
    const QString candidate =
        resources->filePath(QStringLiteral("Legal/terms-") + *stored + QStringLiteral(".html"));
    if (!QFileInfo(candidate).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(candidate);
}

std::optional<QUrl> previousTermsURL()
{
    return previousTermsURL(storedVersion(), AppResources::directory());
}

QString documentsDigest(const std::optional<QDir>& resources)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (Document document : {Document::terms, Document::privacy}) {
        const auto path = bundledPath(document, resources);
        if (!path)
            continue;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // A partial read would record a digest of a document nobody was shown.
        if (file.error() == QFileDevice::NoError && bytes.size() == file.size())
            hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString documentsDigest()
{
    return documentsDigest(AppResources::directory());
}

QVariantMap makeRecord(const QDateTime& now, const QString& digest, const QString& shortVersion,
                       const QString& buildNumber, const QString& action)
{
    const QDateTime utc = now.toUTC();
    const QDateTime whole = utc.addMSecs(-utc.time().msec());
    return {
        {QStringLiteral("termsVersion"), QString::fromLatin1(currentVersion)},
        {QStringLiteral("noticeVersion"), QString::fromLatin1(currentVersion)},
        {QStringLiteral("documentsSHA256"), digest},
        {QStringLiteral("appVersion"),
         shortVersion + QStringLiteral(" (") + buildNumber + QLatin1Char(')')},
        {QStringLiteral("time"), whole.toString(Qt::ISODate)},
        {QStringLiteral("action"), action},
    };
}

QVariantList appendRecord(const QVariant& stored, const QVariantMap& record)
{
    QVariantList records;
    if (stored.typeId() == QMetaType::QVariantList) {
        records = stored.toList();
        for (const QVariant& element : std::as_const(records))
            if (!isStringDictionary(element)) {
                records.clear();
                break;
            }
    } else if (isStringDictionary(stored)) {
        // The preferences file gives back a one-element list as its element.
        records.append(stored);
    }
    records.append(record);
    return records;
}

void accept(const QString& action, const QDateTime& now)
{
    Preferences::setString(QLatin1String(acceptedVersionKey), QLatin1String(currentVersion));
    Preferences::setDouble(QLatin1String(acceptedDateKey), Json::fromDateTime(now));
    const QVariantMap record =
        makeRecord(now, documentsDigest(), AppInfo::shortVersion(), AppInfo::buildNumber(), action);
    const QVariantList records =
        appendRecord(Preferences::value(QLatin1String(recordsKey)), record);
    QList<QVariantMap> maps;
    for (const QVariant& element : records)
        maps.append(element.toMap());
    Preferences::setDictionaryList(QLatin1String(recordsKey), maps);
}

void accept(const QString& action)
{
    accept(action, QDateTime::currentDateTimeUtc());
}

} // namespace quillmere::TermsAgreement
