#include "ui/sales/SalesLogic.h"

#include "platform/DateStyles.h"
#include "ui/design/QMTalkRatioBar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmere::SalesLogic {

namespace {

bool hasText(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

void addRow(QList<Row>& rows, const char* label, const QString& value)
{
    if (!value.isEmpty())
        rows.append({QString::fromUtf8(label), value});
}

// Characters a query value keeps as they are besides the unreserved ones: those a URL query
// allows, less the "&" and "=" that would split it.
constexpr char queryKept[] = "!$'()*+,;:@/?";
// Those a path allows; "?" and "#" are encoded, so the address cannot reach into the query.
constexpr char pathKept[] = "!$&'()*+,;=:@/";

} // namespace

bool dealNotesVisible(bool salesPackEnabled, const CallSession& session)
{
    return salesPackEnabled && session.meetingSummary.has_value();
}

DealNotesBlock dealNotesBlock(const CallSession& session, const QSet<QUuid>& inProgress)
{
    const std::optional<DealNotes> notes =
        session.meetingSummary ? session.meetingSummary->dealNotes : std::nullopt;
    if (notes)
        return notes->isEmpty() ? DealNotesBlock::nothingSalesSpecific : DealNotesBlock::card;
    if (inProgress.contains(session.id))
        return DealNotesBlock::writing;
    if (!session.mergedTranscript.isEmpty())
        return DealNotesBlock::addButton;
    return DealNotesBlock::none;
}

QList<Row> dealNotesRows(const DealNotes& notes)
{
    QList<Row> rows;
    const QString comma = QStringLiteral(", ");
    if (hasText(notes.need))
        addRow(rows, "Need", *notes.need);
    if (hasText(notes.budget))
        addRow(rows, "Budget", *notes.budget);
    if (hasText(notes.timeline))
        addRow(rows, "Timeline", *notes.timeline);
    addRow(rows, "Decision makers", notes.decisionMakers.join(comma));
    addRow(rows, "Competitors", notes.competitors.join(comma));
    addRow(rows, "Objections", notes.objections.join(QStringLiteral("; ")));
    if (hasText(notes.nextStep))
        addRow(rows, "Next step", *notes.nextStep);
    return rows;
}

std::optional<TalkTargetLine> talkTargetLine(double fraction)
{
    if (std::isnan(fraction))
        return std::nullopt;
    const double x = std::clamp(fraction, 0.0, 1.0);
    const QString percent = QString::number(static_cast<long long>(std::round(x * 100)));
    const QString range = QStringLiteral("35–45%");
    const QString spoke = QStringLiteral("You spoke ") + percent + QStringLiteral("% of the time");
    if (x >= QMTalkRatioBar::salesTarget.first && x <= QMTalkRatioBar::salesTarget.second)
        return TalkTargetLine{spoke + QStringLiteral(", within the ") + range +
                                  QStringLiteral(" target for sales calls."),
                              QMColor::Token::success};
    if (x > QMTalkRatioBar::salesTarget.second)
        return TalkTargetLine{spoke + QStringLiteral(". On sales calls, aim for ") + range +
                                  QStringLiteral(" so the customer does most of the talking."),
                              QMColor::Token::warning};
    return TalkTargetLine{spoke + QStringLiteral(". On sales calls, aim for ") + range +
                              QStringLiteral(": enough to guide the conversation and move it "
                                             "forward."),
                          QMColor::Token::warning};
}

QString followUpSubject(const QString& title)
{
    if (title.isEmpty())
        return QStringLiteral("Following up");
    return QStringLiteral("Following up: ") + title;
}

QUrl mailtoUrl(const std::optional<QString>& to, const QString& subject, const QString& body)
{
    QByteArray encoded = "mailto:";
    encoded += QUrl::toPercentEncoding(to.value_or(QString()), pathKept);
    encoded += "?subject=";
    encoded += QUrl::toPercentEncoding(subject, queryKept);
    encoded += "&body=";
    encoded += QUrl::toPercentEncoding(body, queryKept);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QList<DealSheetEntry> dealSheetEntries(const QList<CallSession>& sessionsNewestFirst)
{
    QList<DealSheetEntry> entries;
    for (const CallSession& session : sessionsNewestFirst) {
        if (session.meetingSummary && session.meetingSummary->dealNotes)
            entries.append({session, *session.meetingSummary->dealNotes});
    }
    return entries;
}

bool dealSheetVisible(bool salesPackEnabled, qsizetype entries)
{
    return salesPackEnabled && entries >= 1;
}

QList<Row> dealSheetRows(const QList<DealSheetEntry>& entries)
{
    // The newest stored value, even an empty one: an older call's value never shows through.
    const auto first = [&entries](std::optional<QString> DealNotes::*field)
        -> std::optional<std::pair<QString, const DealSheetEntry*>> {
        for (const DealSheetEntry& entry : entries) {
            if (const std::optional<QString>& value = entry.notes.*field)
                return std::make_pair(*value, &entry);
        }
        return std::nullopt;
    };
    const auto gathered = [&entries](QStringList DealNotes::*field, qsizetype count) {
        QStringList items;
        for (qsizetype i = 0; i < std::min(count, entries.size()); ++i)
            items += entries[i].notes.*field;
        return unique(items);
    };

    QList<Row> rows;
    if (const auto step = first(&DealNotes::nextStep)) {
        const QString date =
            DateStyles::formatReference(step->second->session.startedAt,
                                        DateStyles::Style::mediumForm, DateStyles::Style::none);
        addRow(rows, "Latest next step",
               step->first + QStringLiteral(" (") + date + QStringLiteral(")"));
    }
    if (const auto need = first(&DealNotes::need))
        addRow(rows, "Need", need->first);
    if (const auto budget = first(&DealNotes::budget))
        addRow(rows, "Budget", budget->first);
    if (const auto timeline = first(&DealNotes::timeline))
        addRow(rows, "Timeline", timeline->first);
    const QString comma = QStringLiteral(", ");
    addRow(rows, "Decision makers",
           gathered(&DealNotes::decisionMakers, entries.size()).join(comma));
    addRow(rows, "Competitors", gathered(&DealNotes::competitors, entries.size()).join(comma));
    addRow(rows, "Recent objections",
           gathered(&DealNotes::objections, 3).join(QStringLiteral("; ")));
    return rows;
}

QStringList unique(const QStringList& items)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& item : items) {
        const QString folded = item.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(item);
    }
    return kept;
}

QString dealSheetCaption(qsizetype calls)
{
    return QStringLiteral("From the deal notes of ") + QString::number(calls) +
           QStringLiteral(" call") + (calls == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(". Newest first where calls disagree.");
}

} // namespace quillmere::SalesLogic
