#include "ui/setup/LegalDocument.h"

#include "app/AppServices.h"
#include "platform/Preferences.h"
#include "ui/setup/AppResources.h"
#include "ui/setup/TermsAgreement.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quillmere::TermsAgreement {

QList<Document> allDocuments()
{
    return {Document::terms, Document::privacy, Document::data};
}

QString rawValue(Document document)
{
    switch (document) {
    case Document::terms:
        return QStringLiteral("terms");
    case Document::privacy:
        return QStringLiteral("privacy");
    case Document::data:
        return QStringLiteral("data");
    }
    return {};
}

std::optional<Document> documentFromRawValue(const QString& raw)
{
    for (Document document : allDocuments())
        if (rawValue(document) == raw)
            return document;
    return std::nullopt;
}

QString title(Document document)
{
    switch (document) {
    case Document::terms:
        return QStringLiteral("Terms of Use");
    case Document::privacy:
        return QStringLiteral("Privacy Notice");
    case Document::data:
        return QStringLiteral("Data details");
    }
    return {};
}

std::optional<QString> bundledPath(Document document, const std::optional<QDir>& resources)
{
    if (!resources)
        return std::nullopt;
    return resources->filePath(QStringLiteral("Legal/") + rawValue(document) +
                               QStringLiteral(".html"));
}

std::optional<QUrl> bundledURL(Document document)
{
    const auto path = bundledPath(document, AppResources::directory());
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

QUrl webBase()
{
    const auto stored = Preferences::stringValue(QLatin1String(webBaseKey));
    QUrl base(stored.value_or(QString()), QUrl::StrictMode);
    if (stored && base.isValid() && !base.scheme().isEmpty() && !base.host().isEmpty())
        return base;
    return QUrl(QLatin1String(defaultWebBase));
}

QUrl webURL(Document document, const QUrl& base)
{
    return base.resolved(QUrl(QLatin1Char('/') + rawValue(document) + QStringLiteral(".html")));
}

QUrl webURL(Document document)
{
    return webURL(document, webBase());
}

QString saveCopyName(Document document)
{
    return QStringLiteral("Quillmere ") + title(document) + QLatin1Char(' ') +
           QLatin1String(currentVersion) + QStringLiteral(".html");
}

QList<Document> saveCopies(const std::optional<QDir>& resources, const QString& folder)
{
    QList<Document> written;
    for (Document document : allDocuments()) {
        const auto source = bundledPath(document, resources);
        if (!source)
            continue;
        // Read first, so a missing or unreadable source never costs the user an earlier copy.
        QFile in(*source);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError || bytes.size() != in.size())
            continue;
        const QString destination = QDir(folder).filePath(saveCopyName(document));
        if (QFileInfo(destination).exists() && !QFileInfo(destination).isFile())
            continue;
        // The earlier copy is replaced only once the new one is complete.
        QSaveFile out(destination);
        if (!out.open(QIODevice::WriteOnly))
            continue;
        out.write(bytes);
        if (out.commit())
            written.append(document);
    }
    return written;
}

QCoro::Task<void> saveCopy(AppServices desktop)
{
    if (!desktop.chooseFolder)
        co_return;
    auto choosing =
        desktop.chooseFolder(QString::fromUtf8(saveCopyMessage), QString::fromUtf8(saveCopyButton));
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!folder || folder->isEmpty())
        co_return;
    saveCopies(AppResources::directory(), *folder);
    if (desktop.revealInFileManager)
        desktop.revealInFileManager(*folder);
}

} // namespace quillmere::TermsAgreement
