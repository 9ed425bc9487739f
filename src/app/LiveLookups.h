#pragma once

#include "app/LiveAutoAnswer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmere {

class AppModel;
class LiveLookupChain;

// The answer cards of a call: questions heard from the other side, lookups the user announces
// and questions typed in the live panel become cards, filled when the knowledge base has
// answered. The application model owns it and lends it the transcribers and the knowledge base;
// spoken lookups run one after the other, typed questions beside them.
class LiveLookups final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::LiveAutoAnswer> liveAutoAnswers READ liveAutoAnswers WRITE
                   setLiveAutoAnswers NOTIFY liveAutoAnswersChanged)

public:
    explicit LiveLookups(AppModel& model);
    ~LiveLookups() override;

    // Listens to the finished utterances of both sides.
    void wire();

    // A question typed in the live panel: a card at once, answered beside the spoken lookups.
    void askInLivePanel(const QString& text);
    // A card's close button; a lookup still running for it then changes nothing.
    void dismissLiveAutoAnswer(QUuid id);
    // Lower-case phrases that announce a lookup in the user's own speech.
    static const QStringList& liveLookupIntentPhrases();

    const QList<LiveAutoAnswer>& liveAutoAnswers() const { return liveAutoAnswers_; }
    void setLiveAutoAnswers(const QList<LiveAutoAnswer>& answers);

Q_SIGNALS:
    void liveAutoAnswersChanged();

private:
    void handleLiveUtterance(const QString& text);
    QCoro::Task<void> handleLiveSelfLookup(QString text);
    QList<QUuid> beginLiveLookups(const QStringList& questions, LiveAutoAnswer::Origin origin);
    void enqueueLiveLookup(std::function<QCoro::Task<void>()> operation);
    void finishLiveLookup(const QUuid& id, const QueryResult& result);
    QCoro::Task<void> checkLiveAnswer(QUuid id, QueryResult result);
    QCoro::Task<void> answerTypedQuestion(QUuid id, QString question);
    std::optional<qsizetype> liveAutoAnswerIndex(const QUuid& id) const;
    // Puts the result on the card; false when the card is gone (dismissed or cleared).
    bool setCardResult(const QUuid& id, const QueryResult& result);

    AppModel& model_;
    QList<LiveAutoAnswer> liveAutoAnswers_;
    struct ThemUtterance
    {
        QString text;
        QDateTime at;
    };
    std::optional<ThemUtterance> lastThemUtterance_;
    std::unique_ptr<LiveLookupChain> liveLookupTail_;
};

} // namespace quillmere
