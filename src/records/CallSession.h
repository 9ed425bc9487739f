#pragma once

#include "records/MeetingSummary.h"
#include "records/OtherMembers.h"
#include "records/Transcript.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmere {

// One recorded call, from the start of recording until the user deletes it. Dates are seconds
// since 2001-01-01 kept as the stored number, so a record re-encodes to the same bytes.
struct CallSession
{
    // Where the call is in its life: captured (recording, paused), post-call work pending or
    // running (queued, processing), or ended (done, failed with the sentence shown to the user).
    class Status
    {
    public:
        enum class Kind { recording, paused, queued, processing, done, failed };

        Status() = default;
        static Status recording() { return Status(Kind::recording); }
        static Status paused() { return Status(Kind::paused); }
        static Status queued() { return Status(Kind::queued); }
        static Status processing() { return Status(Kind::processing); }
        static Status done() { return Status(Kind::done); }
        static Status failed(const QString& message) { return Status(Kind::failed, message); }

        Kind kind() const { return kind_; }
        // The failure sentence; empty for every other case.
        const QString& message() const { return message_; }
        bool isCapturing() const { return kind_ == Kind::recording || kind_ == Kind::paused; }
        bool isPending() const { return kind_ == Kind::queued || kind_ == Kind::processing; }

        friend bool operator==(const Status&, const Status&) = default;

    private:
        explicit Status(Kind kind, QString message = {}) : kind_(kind), message_(std::move(message))
        {}
        Kind kind_ = Kind::recording;
        QString message_;
    };

    QUuid id;
    double startedAt = 0;
    Status status;
    QString title;
    QUrl sessionDirectory;
    QUrl youRecordingURL;
    QUrl themRecordingURL;
    std::optional<double> youStartedAt;
    std::optional<double> themStartedAt;
    std::optional<double> pausedAt;
    double totalPausedDuration = 0;
    QList<double> pauseMarkers;
    QList<double> deviceSwitchMarkers;
    Transcript mergedTranscript;
    std::optional<double> finalTalkFraction;
    std::optional<QString> youLanguage;
    std::optional<QString> themLanguage;
    bool diarizationDegraded = false;
    bool transcriptionDegraded = false;
    std::optional<MeetingSummary> meetingSummary;
    bool summaryFailed = false;
    QString notes;
    std::optional<QUuid> accountID;
    std::optional<QUuid> contactID;
    // Absent in files written before the switch existed; absent counts as false.
    std::optional<bool> summaryOnly;
    // Members written by a newer version, written back unchanged.
    OtherMembers otherMembers{};

    // The record as it starts when recording begins: status recording, nothing else set.
    static CallSession makeNew(const QUuid& id, const QUrl& sessionDirectory,
                               const QUrl& youRecordingURL, const QUrl& themRecordingURL,
                               bool summaryOnly, double startedAt);
};

// The bytes of a meeting file: compact and deterministic, so equal records give equal bytes.
// Throws JsonError when the record holds a non-finite number.
QByteArray encodeCallSession(const CallSession& session);
// A complete record or JsonError; nothing in between.
CallSession decodeCallSession(const QByteArray& bytes);

} // namespace quillmere
