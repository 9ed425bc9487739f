#include "ui/knowledge/AskSession.h"

#include "app/AppModel.h"
#include "knowledge/KnowledgeBase.h"
#include "ui/knowledge/AskLogic.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace quillmere {

AskSession::AskSession(AppModel& model, std::chrono::milliseconds quietThreshold, QObject* parent)
    : QObject(parent), model_(model), quietThreshold_(quietThreshold)
{}

AskSession::~AskSession()
{
    // A search still running finds its session gone and drops its answer.
    abandonSearch();
}

void AskSession::abandonSearch()
{
    ++generation_;
    searchStop_.request_stop();
    searchStop_ = std::stop_source();
}

bool AskSession::submit(const QString& text)
{
    const QString question = AskLogic::trimSpacesTabs(text);
    if (question.isEmpty())
        return false;
    pendingQuestion_ = question;
    pastQuietThreshold_ = false;
    abandonSearch();
    const quint64 generation = generation_;
    Q_EMIT pendingChanged();
    search(generation, question, searchStop_.get_token());
    return true;
}

void AskSession::dismiss()
{
    abandonSearch();
    if (!pendingQuestion_)
        return;
    pendingQuestion_.reset();
    pastQuietThreshold_ = false;
    Q_EMIT pendingChanged();
}

void AskSession::clear()
{
    if (history_.isEmpty())
        return;
    history_.clear();
    Q_EMIT historyCleared();
}

QCoro::Task<void> AskSession::search(quint64 generation, QString question, std::stop_token stop)
{
    QPointer<AskSession> self(this);
    AppModel* const model = &model_;
    // The query runs alongside the wait; an answer never shows before the threshold.
    QCoro::Task<QueryResult> query =
        model->query(question, std::nullopt, false, std::nullopt, std::move(stop));
    QTimer quiet;
    quiet.setSingleShot(true);
    // A coarse timer may fire a little early.
    quiet.setTimerType(Qt::PreciseTimer);
    quiet.start(quietThreshold_);
    co_await quiet;
    if (!self)
        co_return;
    if (generation != generation_) {
        // Still awaited, only to say that its answer went nowhere.
        co_await std::move(query);
        if (self)
            Q_EMIT answerDropped(question);
        co_return;
    }
    pastQuietThreshold_ = true;
    if (!query.isReady())
        Q_EMIT pendingChanged();
    const QueryResult result = co_await std::move(query);
    if (!self)
        co_return;
    if (generation != generation_) {
        Q_EMIT answerDropped(question);
        co_return;
    }

    // Both changes before anyone hears of either: the answer replaces the indicator at once.
    const Entry entry{QUuid::createUuid(), question, result};
    history_.prepend(entry);
    pendingQuestion_.reset();
    Q_EMIT entryInserted(entry.id);
    Q_EMIT pendingChanged();
    if (result.checkPending)
        check(entry.id, result);
}

QCoro::Task<void> AskSession::check(QUuid id, QueryResult result)
{
    QPointer<AskSession> self(this);
    KnowledgeBase* const knowledgeBase = model_.knowledgeBase();
    if (!knowledgeBase)
        co_return; // the entry keeps its checking state
    bool doubt = false;
    try {
        doubt = co_await knowledgeBase->doubtsAnswer(result.checkQuestion, result.answer);
    } catch (const std::exception&) {
        doubt = false; // a check that cannot run finds no fault
    }
    if (!self)
        co_return;
    result.mayNotAnswer = doubt;
    result.checkPending = false;
    for (Entry& entry : history_) {
        if (entry.id == id) {
            entry.result = result;
            Q_EMIT entryChanged(id);
            co_return;
        }
    }
}

} // namespace quillmere
