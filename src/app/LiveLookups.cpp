// Live lookups: questions heard from the other side, lookups the user announces and questions
// typed in the live panel become answer cards, filled when the knowledge base has answered.

#include "app/LiveLookups.h"

#include "app/AppModel.h"
#include "app/Published.h"

#include "app/LiveLookupChain.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/QueryRequest.h"
#include "knowledge/live/LiveIntentMatcher.h"
#include "knowledge/live/LiveQuestions.h"
#include "records/CallLanguages.h"
#include "runtime/ModelServer.h"
#include "transcription/LiveTranscriber.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace quillmere {

namespace {

// A fragment of the other side's speech joins the next one only this soon after it.
constexpr qint64 joinWindowMs = 4000;

} // namespace

// handleLiveSelfLookup hands this list to the intent matcher or, without one, searches lower-cased
// speech for each entry. An entry with a capital letter could never match in that second case. The
// list is built once, on the first call.
const QStringList& LiveLookups::liveLookupIntentPhrases()
{
    static const QStringList phrases{
        // English
        QStringLiteral("let me check"),
        QStringLiteral("let me look up"),
        QStringLiteral("let me look that up"),
        QStringLiteral("let me pull up"),
        QStringLiteral("let me confirm"),
        QStringLiteral("let me find out"),
        QStringLiteral("i need to look up"),
        QStringLiteral("i need to check"),
        QStringLiteral("i need to find"),
        QStringLiteral("i need to confirm"),
        QStringLiteral("i should check"),
        QStringLiteral("i should look up"),
        QStringLiteral("i should confirm"),
        QStringLiteral("remind me what"),
        QStringLiteral("remind me of"),
        QStringLiteral("remind me how"),
        QStringLiteral("i forget what"),
        QStringLiteral("i forget how"),
        QStringLiteral("i don't remember"),
        QStringLiteral("i dont remember"),
        QStringLiteral("can't remember"),
        QStringLiteral("cant remember"),
        QStringLiteral("want to confirm"),
        QStringLiteral("want to double check"),
        QStringLiteral("double check"),
        QStringLiteral("pull up the"),
        QStringLiteral("look up the"),
        // Swedish
        QStringLiteral("jag ska kolla"),
        QStringLiteral("låt mig kolla"),
        QStringLiteral("jag kollar"),
        QStringLiteral("jag måste kolla"),
        QStringLiteral("jag behöver kolla"),
        QStringLiteral("låt mig se"),
        QStringLiteral("jag ska se efter"),
        QStringLiteral("jag minns inte"),
        QStringLiteral("kommer inte ihåg"),
        QStringLiteral("jag dubbelkollar"),
        // Norwegian
        QStringLiteral("jeg skal sjekke"),
        QStringLiteral("la meg sjekke"),
        QStringLiteral("jeg må sjekke"),
        QStringLiteral("husker ikke"),
        QStringLiteral("jeg dobbeltsjekker"),
        // Danish
        QStringLiteral("jeg skal tjekke"),
        QStringLiteral("lad mig tjekke"),
        QStringLiteral("jeg må tjekke"),
        QStringLiteral("kan ikke huske"),
        QStringLiteral("jeg dobbelttjekker"),
        // German
        QStringLiteral("ich schaue nach"),
        QStringLiteral("lass mich nachsehen"),
        QStringLiteral("ich muss nachsehen"),
        QStringLiteral("ich prüfe das"),
        QStringLiteral("weiß ich nicht mehr"),
    };
    return phrases;
}

LiveLookups::LiveLookups(AppModel& model) : model_(model) {}

LiveLookups::~LiveLookups() = default;

// Has to run before any lookup is queued, because enqueueLiveLookup dereferences the chain created
// here. The model's two transcribers must exist by then, since their pointers are read now.
void LiveLookups::wire()
{
    liveLookupTail_ = std::make_unique<LiveLookupChain>();
    // 2-3. Finished utterances become main tasks; a destroyed model drops them.
    connect(model_.liveTranscriber_.get(), &LiveTranscriber::utteranceComplete, this,
            &LiveLookups::handleLiveUtterance, Qt::QueuedConnection);
    // The returned task is dropped, as nothing waits for it; the coroutine therefore keeps its own
    // copy of the text.
    connect(
        model_.liveTranscriberYou_.get(), &LiveTranscriber::utteranceComplete, this,
        [this](const QString& text) { handleLiveSelfLookup(text); }, Qt::QueuedConnection);
}

// Splits one utterance into questions, gives the new ones cards, and queues one query per card.
// The signal arrives through the event loop, so it can come after capturing has ended; it is then
// ignored.
void LiveLookups::handleLiveUtterance(const QString& text)
{
    if (!model_.isCapturing_)
        return;
    QList<LiveQuestions::Question> questions = LiveQuestions::split(text);
    // The transcriber may have cut one question in two: a joined question replaces what the
    // second half alone held.
    const QDateTime at = model_.services_.now();
    // A second half that arrives 3999 ms after the first is tried for joining; at 4000 ms it
    // stands alone. When joining yields nothing, the questions split from the new text remain.
    if (lastThemUtterance_ && lastThemUtterance_->at.msecsTo(at) < joinWindowMs) {
        if (auto joined = LiveQuestions::joinContinuation(lastThemUtterance_->text, text))
            questions = {*joined};
    }
    // Stored even when no question was found, since the first half of a cut question may not look
    // like one. The raw text is kept, not the joined question, so a third fragment is tried
    // against the second alone.
    lastThemUtterance_ = ThemUtterance{text, at};

    QStringList shown;
    QHash<QString, QString> queryOf;
    // A card carries only the shown wording, while the knowledge base gets the query wording; the
    // map leads from one to the other. If two questions show the same text, the first query
    // counts, just as only one card is made for them.
    for (const LiveQuestions::Question& question : questions) {
        shown << question.shown;
        if (!queryOf.contains(question.shown))
            queryOf.insert(question.shown, question.query);
    }
    // Only new cards come back from this call, so a question that already has a card starts no
    // second query.
    for (const QUuid& id : beginLiveLookups(shown, LiveAutoAnswer::Origin::them)) {
        // Publishing the cards emitted a signal, and a slot may have changed the list by now, so
        // the card is looked up again by its id.
        const auto index = liveAutoAnswerIndex(id);
        if (!index || !queryOf.contains(liveAutoAnswers_[*index].question))
            continue;
        const QString queryText = queryOf.value(liveAutoAnswers_[*index].question);
        // The captures live in the lambda object, not in the coroutine's frame.
        // LiveLookupChain::runNext holds the operation in a local variable until its task has
        // finished, which keeps id and queryText valid across the wait.
        enqueueLiveLookup(
            [self = QPointer<LiveLookups>(this), id, queryText]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                // The answer comes in the user's language, as it stands when the lookup starts.
                const std::optional<QString> language =
                    self->model_.liveTranscriberYou_->language()
                        ? self->model_.liveTranscriberYou_->language()
                        : std::optional<QString>(CallLanguages::selected().value(0));
                const QueryResult result =
                    co_await self->model_.query(queryText, std::nullopt, true, language);
                // The query may outlast this object, so the pointer is checked again before the
                // card is touched.
                if (self)
                    self->finishLiveLookup(id, result);
            });
    }
}

// Takes the text by value: the coroutine can be suspended in the matcher long after the signal's
// argument is gone.
QCoro::Task<void> LiveLookups::handleLiveSelfLookup(QString text)
{
    if (!model_.isCapturing_)
        co_return;
    // Made before the first wait; afterwards `this` may already be destroyed, and only this
    // pointer can tell.
    QPointer<LiveLookups> self(this);
    bool lookup = false;
    if (model_.liveIntentMatcher_) {
        lookup = co_await model_.liveIntentMatcher_->matches(text, liveLookupIntentPhrases());
        if (!self)
            co_return;
    } else {
        // Without a matcher a plain substring search decides: "OK, Let me check the price" is
        // lower-cased and then contains "let me check".
        const QString lower = text.toLower();
        const QStringList& phrases = liveLookupIntentPhrases();
        lookup = std::any_of(phrases.begin(), phrases.end(),
                             [&](const QString& phrase) { return lower.contains(phrase); });
    }
    if (!lookup)
        co_return;
    // The whole utterance is the question: it names what the user is about to look up.
    const QList<QUuid> ids = beginLiveLookups({text}, LiveAutoAnswer::Origin::youSaid);
    // Empty when a card with exactly this text exists already; the announcement is then not looked
    // up twice.
    if (ids.isEmpty())
        co_return;
    enqueueLiveLookup([self, id = ids.first(), text]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QueryResult result =
            co_await self->model_.query(text, std::nullopt, true, std::nullopt);
        if (self)
            self->finishLiveLookup(id, result);
    });
}

void LiveLookups::askInLivePanel(const QString& text)
{
    const QString question = text.trimmed();
    if (question.isEmpty())
        return;
    // Typed questions are never skipped as duplicates, so one question in gives one id out and
    // first() has an element to return.
    const QUuid id = beginLiveLookups({question}, LiveAutoAnswer::Origin::typed).first();
    // Beside the spoken lookups: a typed question never waits for them.
    QMetaObject::invokeMethod(
        this, [this, id, question] { answerTypedQuestion(id, question); }, Qt::QueuedConnection);
}

// Runs on a later turn of the event loop, after askInLivePanel has published the card. The model
// is used only before the wait, so one check after it is enough.
QCoro::Task<void> LiveLookups::answerTypedQuestion(QUuid id, QString question)
{
    QPointer<LiveLookups> self(this);
    const QueryResult result = co_await model_.query(question, std::nullopt, false, std::nullopt);
    if (self)
        finishLiveLookup(id, result);
}

// An unknown id leaves the copy equal to the current list, and then no change signal is sent.
void LiveLookups::dismissLiveAutoAnswer(QUuid id)
{
    QList<LiveAutoAnswer> cards = liveAutoAnswers_;
    cards.removeIf([&](const LiveAutoAnswer& card) { return card.id == id; });
    setLiveAutoAnswers(cards);
}

QList<QUuid> LiveLookups::beginLiveLookups(const QStringList& questions,
                                           LiveAutoAnswer::Origin origin)
{
    // A spoken question gets one card per call, whichever card asked it first; a typed one
    // always gets its own.
    QSet<QString> seen;
    // Built from the cards now in the list, so the question of a dismissed card can get a new one.
    // Typed cards count too: a spoken question with the same text as a typed one adds nothing. The
    // comparison is exact, including letter case.
    for (const LiveAutoAnswer& card : liveAutoAnswers_)
        seen.insert(card.question);
    QList<LiveAutoAnswer> added;
    QList<QUuid> ids;
    for (const QString& question : questions) {
        if (origin != LiveAutoAnswer::Origin::typed) {
            if (seen.contains(question))
                continue;
            seen.insert(question);
        }
        LiveAutoAnswer card;
        card.id = QUuid::createUuid();
        card.question = question;
        card.origin = origin;
        added.append(card);
        ids.append(card.id);
    }
    // All new cards are published in one step, so an utterance with three new questions sends one
    // change signal.
    if (!added.isEmpty())
        setLiveAutoAnswers(liveAutoAnswers_ + added);
    return ids;
}

void LiveLookups::enqueueLiveLookup(std::function<QCoro::Task<void>()> operation)
{
    liveLookupTail_->enqueue(std::move(operation));
}

// An index holds only until the list next changes, which is why the lookups carry the card's id
// across their waits and ask here again.
std::optional<qsizetype> LiveLookups::liveAutoAnswerIndex(const QUuid& id) const
{
    for (qsizetype i = 0; i < liveAutoAnswers_.size(); ++i) {
        if (liveAutoAnswers_[i].id == id)
            return i;
    }
    return std::nullopt;
}

void LiveLookups::finishLiveLookup(const QUuid& id, const QueryResult& result)
{
    // A card dismissed or cleared meanwhile stays gone.
    if (!setCardResult(id, result) || !result.checkPending)
        return;
    // The answer check runs beside the lookups: the next question need not wait for it.
    QMetaObject::invokeMethod(
        this, [this, id, result] { checkLiveAnswer(id, result); }, Qt::QueuedConnection);
}

// Second stage of an answer whose card is already filled: asks the knowledge base whether the
// answer is doubtful and puts the verdict on the card. Without a knowledge base the verdict is "no
// doubt".
QCoro::Task<void> LiveLookups::checkLiveAnswer(QUuid id, QueryResult result)
{
    QPointer<LiveLookups> self(this);
    bool doubt = false;
    if (model_.knowledgeBase_) {
        try {
            doubt =
                co_await model_.knowledgeBase_->doubtsAnswer(result.checkQuestion, result.answer);
        } catch (const std::exception&) {
            doubt = false; // a check that cannot be carried out finds no fault
        }
    }
    if (!self)
        co_return;
    // The pending mark is cleared after a failed check as well, or the card would stay marked as
    // being checked. If the card was dismissed meanwhile, setCardResult changes nothing.
    result.mayNotAnswer = doubt;
    result.checkPending = false;
    setCardResult(id, result);
}

bool LiveLookups::setCardResult(const QUuid& id, const QueryResult& result)
{
    const auto index = liveAutoAnswerIndex(id);
    if (!index)
        return false;
    // The change is made on a copy because assignPublished compares old with new; edited in place,
    // the two would be equal and no signal would go out.
    QList<LiveAutoAnswer> cards = liveAutoAnswers_;
    cards[*index].result = result;
    setLiveAutoAnswers(cards);
    return true;
}

void LiveLookups::setLiveAutoAnswers(const QList<LiveAutoAnswer>& answers)
{
    assignPublished(*this, liveAutoAnswers_, answers, &LiveLookups::liveAutoAnswersChanged);
}

} // namespace quillmere
