#include "ui/knowledge/KnowledgeBaseLogic.h"

#include "knowledge/documents/DocumentTextExtractor.h"
#include "platform/DateStyles.h"
#include "ui/knowledge/AskLogic.h"

#include <QDir>
#include <QLocale>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ureldatefmt.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace quillmere::KnowledgeBaseLogic {

namespace {

QString fromICU(const UChar* text, int32_t length)
{
    return QString(reinterpret_cast<const QChar*>(text), length);
}

// Whole calendar units from `from` to `to` (from <= to, both in local time), largest first:
// years, months, weeks, days, hours, minutes, seconds. Worked out on the wall-clock fields, as a
// calendar counts them.
std::array<qint64, 7> calendarDifference(const QDateTime& from, const QDateTime& to)
{
    const QDate fromDate = from.date();
    const QDate toDate = to.date();
    const QTime fromTime = from.time();
    const QTime toTime = to.time();
    int months = (toDate.year() - fromDate.year()) * 12 + (toDate.month() - fromDate.month());
    const auto after = [&](const QDate& date) {
        return date > toDate || (date == toDate && fromTime > toTime);
    };
    while (months > 0 && after(fromDate.addMonths(months)))
        --months;
    const QDate cursor = fromDate.addMonths(months);
    qint64 days = cursor.daysTo(toDate);
    qint64 seconds = fromTime.secsTo(toTime);
    if (seconds < 0) {
        --days;
        seconds += 24 * 3600;
    }
    return {months / 12,    months % 12,         days / 7,    days % 7,
            seconds / 3600, seconds % 3600 / 60, seconds % 60};
}

struct RelativeFormatterClose
{
    void operator()(URelativeDateTimeFormatter* formatter) const { ureldatefmt_close(formatter); }
};

// One formatter per locale for the life of the process: a list of thousands of documents
// formats a date per row on every refresh. Closed at exit, so a leak check stays quiet. Main
// thread only.
URelativeDateTimeFormatter* relativeFormatter(const QByteArray& locale)
{
    static std::map<QByteArray, std::unique_ptr<URelativeDateTimeFormatter, RelativeFormatterClose>>
        formatters;
    const auto found = formatters.find(locale);
    if (found != formatters.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URelativeDateTimeFormatter, RelativeFormatterClose> formatter(ureldatefmt_open(
        locale.constData(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status));
    if (U_FAILURE(status))
        formatter.reset();
    return formatters.emplace(locale, std::move(formatter)).first->second.get();
}

} // namespace

QString folderDisplayName(const QString& path)
{
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString deleteDocumentAlertTitle(const QString& name)
{
    return QStringLiteral("Delete \"") + name + QStringLiteral("\"?");
}

QString disconnectFolderAlertTitle(const QString& path)
{
    return QStringLiteral("Disconnect \"") + folderDisplayName(path) + QStringLiteral("\"?");
}

bool addPastedEnabled(bool isIngesting, const QString& documentText)
{
    return !isIngesting && !AskLogic::trimSpacesTabs(documentText).isEmpty();
}

QString addPastedTitle(bool isIngesting)
{
    return QString::fromUtf8(isIngesting ? ingestingText : addPastedText);
}

bool documentsListVisible(const QStringList& processingNames, const QList<KBDocument>& documents)
{
    return !processingNames.isEmpty() || !documents.isEmpty();
}

AppServices::OpenPanel importerRequest(bool pickingFolder)
{
    if (pickingFolder)
        return {true, {}};
    QStringList extensions;
    for (const char* extension : {"pdf", "rtf", "txt", "md", "docx", "doc"}) {
        if (DocumentTextExtractor::supportedExtensions().contains(QString::fromLatin1(extension)))
            extensions.append(QStringLiteral("*.") + QString::fromLatin1(extension));
    }
    // Other text files stay reachable: they fail in the import run, which names them.
    return {false,
            {QStringLiteral("Documents (") + extensions.join(u' ') + QStringLiteral(")"),
             QStringLiteral("All files (*)")}};
}

ImporterCompletion importerCompletion(bool pickingFolder, const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return {};
    if (pickingFolder)
        return {ImporterCompletion::Action::connectFolder, {urls.first()}};
    return {ImporterCompletion::Action::ingestFiles, urls};
}

QList<QUrl> localFileUrls(const QList<QUrl>& urls)
{
    QList<QUrl> local;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile()))
            local.append(url);
    }
    return local;
}

QString folderCountLine(qsizetype filesCount, const QString& path)
{
    return QString::number(filesCount) +
           (filesCount == 1 ? QStringLiteral(" document") : QStringLiteral(" documents")) +
           QStringLiteral(" \u00b7 ") + path;
}

std::optional<QString> iCloudNote(int downloading)
{
    if (downloading <= 0)
        return std::nullopt;
    if (downloading == 1)
        return QStringLiteral("1 file is in iCloud only. Quillmere asked the system to download "
                              "it and will add it when ready.");
    return QString::number(downloading) +
           QStringLiteral(" files are in iCloud only. Quillmere asked the system to download "
                          "them and will add them when ready.");
}

ProcessingRows processingRows(const QStringList& names)
{
    ProcessingRows rows{names.mid(0, 3), std::nullopt};
    if (names.size() >= 4)
        rows.overflowText = QStringLiteral("and ") + QString::number(names.size() - 3) +
                            QStringLiteral(" more waiting");
    return rows;
}

QString importProgressText(int done, int total)
{
    return QStringLiteral("Importing ") + QString::number(done) + QStringLiteral(" of ") +
           QString::number(total);
}

ProgressRange importProgressRange(int done, int total)
{
    return {done, std::max(total, 1)};
}

QString importNote(bool paused, bool waitingForCall)
{
    if (paused)
        return QString::fromUtf8(pausedNote);
    if (waitingForCall)
        return QString::fromUtf8(waitingForCallNote);
    return QString::fromUtf8(runningNote);
}

QString pauseResumeTitle(bool paused)
{
    return QString::fromUtf8(paused ? resumeText : pauseText);
}

QList<KBDocument> sortedDocuments(const QList<KBDocument>& documents)
{
    QList<KBDocument> sorted = documents;
    std::stable_sort(sorted.begin(), sorted.end(), [](const KBDocument& a, const KBDocument& b) {
        return a.addedAt > b.addedAt;
    });
    return sorted;
}

std::optional<QString> documentFolderName(const QUuid& documentID,
                                          const QList<ConnectedFolder>& folders)
{
    const QHash<QUuid, QString> names = documentFolderNames(folders);
    const auto found = names.constFind(documentID);
    return found == names.cend() ? std::nullopt : std::optional(*found);
}

QHash<QUuid, QString> documentFolderNames(const QList<ConnectedFolder>& folders)
{
    QHash<QUuid, QString> names;
    for (const ConnectedFolder& folder : folders) {
        const QString name = folderDisplayName(folder.path);
        for (const ConnectedFolder::FileEntry& entry : folder.files) {
            // The first folder in the list wins.
            if (!names.contains(entry.documentID))
                names.insert(entry.documentID, name);
        }
    }
    return names;
}

QString relativeDateText(const QDateTime& addedAt, const QDateTime& now, const QString& locale)
{
    const bool past = addedAt <= now;
    const QDateTime from = (past ? addedAt : now).toLocalTime();
    const QDateTime to = (past ? now : addedAt).toLocalTime();
    const auto difference = calendarDifference(from, to);
    static constexpr URelativeDateTimeUnit units[] = {
        UDAT_REL_UNIT_YEAR, UDAT_REL_UNIT_MONTH,  UDAT_REL_UNIT_WEEK,  UDAT_REL_UNIT_DAY,
        UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_SECOND};
    std::size_t unit = difference.size() - 1;
    for (std::size_t i = 0; i < difference.size(); ++i) {
        if (difference[i] != 0) {
            unit = i;
            break;
        }
    }
    const double offset = double(past ? -difference[unit] : difference[unit]);

    // Few distinct texts recur across a long list: each is formatted once. Main thread only.
    const QByteArray name = DateStyles::icuLocale(locale);
    static QHash<QByteArray, QHash<qint64, QString>> texts;
    const qint64 key = qint64(unit) << 40 | (qint64(offset) & 0xffffffffff);
    QHash<qint64, QString>& known = texts[name];
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    URelativeDateTimeFormatter* formatter = relativeFormatter(name);
    if (!formatter)
        return QLocale().toString(addedAt, QLocale::ShortFormat);
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    const int32_t length = ureldatefmt_format(formatter, offset, units[unit], buffer,
                                              int32_t(std::size(buffer)), &status);
    if (U_FAILURE(status))
        return QLocale().toString(addedAt, QLocale::ShortFormat);
    const QString text = fromICU(buffer, length);
    known.insert(key, text);
    return text;
}

QString addedLine(const QDateTime& addedAt, const QString& locale)
{
    const QByteArray name = DateStyles::icuLocale(locale);
    QString fallback = QStringLiteral("Added ") + QLocale().toString(addedAt, QLocale::ShortFormat);
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(name.constData(), &status);
    if (U_FAILURE(status))
        return fallback;
    static const UChar skeleton[] = u"yMMMdjmm";
    UChar pattern[64];
    const int32_t patternLength = udatpg_getBestPattern(generator, skeleton, -1, pattern,
                                                        int32_t(std::size(pattern)), &status);
    udatpg_close(generator);
    if (U_FAILURE(status))
        return fallback;
    UDateFormat* format = udat_open(UDAT_PATTERN, UDAT_PATTERN, name.constData(), nullptr, -1,
                                    pattern, patternLength, &status);
    if (U_FAILURE(status))
        return fallback;
    UChar buffer[128];
    const int32_t length = udat_format(format, UDate(addedAt.toMSecsSinceEpoch()), buffer,
                                       int32_t(std::size(buffer)), nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status))
        return fallback;
    return QStringLiteral("Added ") + fromICU(buffer, length);
}

bool renameEnabled(const QString& renameText)
{
    return !AskLogic::trimSpacesTabs(renameText).isEmpty();
}

} // namespace quillmere::KnowledgeBaseLogic
