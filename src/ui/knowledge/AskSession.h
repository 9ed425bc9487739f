#pragma once

#include "knowledge/QueryResult.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>
#include <stop_token>

namespace quillmere {

class AppModel;

// The ask box's state without its widgets: the question being searched, whether the search ran
// past the quiet threshold, and the answers given so far, newest first. One search is current at
// a time; a new question, a dismissal or the session's end drops the one before and stops its
// query, so its requests do not keep the local servers from the next question. Answers that
// ask for a check are checked afterwards and updated in place, found again by their id.
class AskSession : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QUuid id;
        QString question;
        QueryResult result;
    };

    static constexpr std::chrono::milliseconds defaultQuietThreshold{2000};

    explicit AskSession(AppModel& model,
                        std::chrono::milliseconds quietThreshold = defaultQuietThreshold,
                        QObject* parent = nullptr);
    ~AskSession() override;

    // Starts a search for the text trimmed of spaces and tabs; false, changing nothing, when
    // that is empty.
    bool submit(const QString& text);
    // Abandons the search, if any; its answer never enters the history.
    void dismiss();
    // Empties the history; a running search goes on.
    void clear();

    const std::optional<QString>& pendingQuestion() const { return pendingQuestion_; }
    bool pastQuietThreshold() const { return pastQuietThreshold_; }
    const QList<Entry>& history() const { return history_; }
    std::chrono::milliseconds quietThreshold() const { return quietThreshold_; }

Q_SIGNALS:
    void pendingChanged();
    // A new answer heads the history.
    void entryInserted(const QUuid& id);
    // An answer's check ended and its result was replaced.
    void entryChanged(const QUuid& id);
    void historyCleared();
    // The answer of an abandoned or superseded question arrived and was dropped.
    void answerDropped(const QString& question);

private:
    QCoro::Task<void> search(quint64 generation, QString question, std::stop_token stop);
    void abandonSearch();
    QCoro::Task<void> check(QUuid id, QueryResult result);

    AppModel& model_;
    std::chrono::milliseconds quietThreshold_;
    std::optional<QString> pendingQuestion_;
    bool pastQuietThreshold_ = false;
    QList<Entry> history_;
    // Bumped by every submit and dismissal, so a search that was dropped finds out on waking.
    quint64 generation_ = 0;
    // Stops the current search's query.
    std::stop_source searchStop_;
};

} // namespace quillmere
