#pragma once

#include "records/CallSession.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QUrl>

namespace quillmere::bench {

// A finished meeting of `turns` turns, shaped like a real call, for the benchmarks that store or
// list many meetings.
inline CallSession makeSampleMeeting(int index, int turns)
{
    const QUuid id = QUuid::createUuid();
    const QString folder = QDir::tempPath() + "/recordings/" + Json::fromUuid(id);
    CallSession m = CallSession::makeNew(
        id, QUrl::fromLocalFile(folder + "/"), QUrl::fromLocalFile(folder + "/you.wav"),
        QUrl::fromLocalFile(folder + "/them.wav"), false, 725760000.0 + index * 3600.123);
    m.status = CallSession::Status::done();
    m.title = QStringLiteral("Meeting %1 with a customer").arg(index);
    m.finalTalkFraction = 0.42;
    for (int t = 0; t < turns; ++t) {
        m.mergedTranscript.append(TranscriptTurn{
            QUuid::createUuid(), t % 2 ? QStringLiteral("Speaker 1") : QStringLiteral("You"),
            QStringLiteral("This is what was said in turn %1, about pricing, timelines and the "
                           "next steps we agreed on.")
                .arg(t),
            t * 7.25, t * 7.25 + 6.5});
    }
    m.meetingSummary = MeetingSummary{
        QStringLiteral("A summary of the call."),
        {ActionItem{QUuid::createUuid(), "Send the quote", "Me", "Friday", false, std::nullopt}},
        {ExtractedFact{QUuid::createUuid(), "Budget 10k", false}},
        std::nullopt};
    return m;
}

} // namespace quillmere::bench
