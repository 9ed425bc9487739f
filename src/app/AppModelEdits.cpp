// The application model's edits of stored meetings, and the deletions of accounts and people
// that must leave the meetings consistent. Every change publishes the whole list, which saves it.
#include "app/AppModel.h"

#include "app/DocumentLibrary.h"

#include "app/RemindersBridge.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/documents/KnowledgeBaseDocumentStore.h"
#include "platform/UserFacingError.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "runtime/SessionRecordingStore.h"

#include <QPointer>

#include <algorithm>

namespace quillmere {

namespace {

// Leads the error text on both failure paths of confirmFact, followed by the description of the
// exception.
constexpr char factFailedPrefix[] = "Couldn't add to knowledge base: ";

// Gives the position of the entry with this id, or -1, so callers test for a negative result
// before they index. An index holds only until the list is next replaced, which is why it is
// looked up again after a wait.
template <typename T> qsizetype indexOf(const QList<T>& items, const QUuid& id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

// Collects earlier meetings with the same account or person, newest first. Without either id the
// result is empty rather than every meeting.
QList<CallSession> AppModel::priorSessions(const std::optional<QUuid>& accountID,
                                           const std::optional<QUuid>& contactID,
                                           const std::optional<QUuid>& excluding) const
{
    if (!accountID && !contactID)
        return {};
    QList<CallSession> found;
    for (const CallSession& session : callSessions_) {
        if (excluding && session.id == *excluding)
            continue;
        // An account must match, and a contact given with it narrows the result; a contact alone
        // matches under whatever account. With meetings A/x, A/y and B/x, account A finds the
        // first two, A with x only the first, and x alone the first and third.
        const bool matches = accountID ? session.accountID == accountID &&
                                             (!contactID || session.contactID == contactID)
                                       : session.contactID == contactID;
        if (matches)
            found.append(session);
    }
    // Stable, so meetings with the same start time keep their order from the list.
    std::stable_sort(found.begin(), found.end(), [](const CallSession& a, const CallSession& b) {
        return a.startedAt > b.startedAt;
    });
    return found;
}

// Deletes in the store first, because only its answer tells which people went with the account.
// The meetings are then unlinked one at a time, and last the pending choices that name something
// deleted.
void AppModel::deleteAccount(QUuid accountID, bool keepingContacts)
{
    const QList<QUuid> removedContacts = accountStore_->deleteAccount(accountID, keepingContacts);
    const QSet<QUuid> removed(removedContacts.begin(), removedContacts.end());
    const qsizetype count = callSessions_.size();
    // Goes by index because setCallSessions replaces the list inside the loop. Unlinking removes
    // no meeting, so the count taken before stays right.
    for (qsizetype i = 0; i < count; ++i) {
        const CallSession& session = callSessions_[i];
        // A meeting is affected through its account or through a removed person; either match
        // clears both links.
        if (session.accountID != accountID &&
            !(session.contactID && removed.contains(*session.contactID)))
            continue;
        // A meeting of the deleted account loses its person too, even a kept one.
        QList<CallSession> sessions = callSessions_;
        sessions[i].accountID.reset();
        setCallSessions(sessions);
        sessions[i].contactID.reset();
        setCallSessions(sessions);
    }
    if (pendingContactID_ && removed.contains(*pendingContactID_))
        setPendingContactID(std::nullopt);
    // An empty optional never equals an id, so nothing pending means nothing to clear. The contact
    // above needs its own test because it is dereferenced.
    if (pendingAccountID_ == accountID)
        setPendingAccountID(std::nullopt);
}

// Keeps the meetings of the deleted person and clears only their contact; the account link stays.
// Each affected meeting is a publication of its own.
void AppModel::deleteContact(QUuid contactID)
{
    accountStore_->deleteContact(contactID);
    for (qsizetype i = 0; i < callSessions_.size(); ++i) {
        if (callSessions_[i].contactID != contactID)
            continue;
        QList<CallSession> sessions = callSessions_;
        sessions[i].contactID.reset();
        setCallSessions(sessions);
    }
    if (pendingContactID_ == contactID)
        setPendingContactID(std::nullopt);
}

// Flips the done state in a copy of the list, publishes it and then carries the new state to the
// reminder. An unknown meeting, a meeting without a summary or an unknown item changes nothing.
void AppModel::toggleActionItem(QUuid sessionID, QUuid itemID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0 || !callSessions_[index].meetingSummary)
        return;
    const qsizetype item = indexOf(callSessions_[index].meetingSummary->actionItems, itemID);
    if (item < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    ActionItem& changed = sessions[index].meetingSummary->actionItems[item];
    changed.done = !changed.done;
    // Taken after the flip, so the reminder gets the new state and not the old one.
    const ActionItem updated = changed;
    setCallSessions(sessions);
    // Without access nothing is found and nothing is asked.
    RemindersBridge::mirrorCompletion(*eventStore_, updated);
}

// Only an unknown meeting returns early. A missing summary or an unknown item still publishes the
// list, unchanged.
void AppModel::deleteActionItem(QUuid sessionID, QUuid itemID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    if (auto& summary = sessions[index].meetingSummary)
        summary->actionItems.removeIf([&](const ActionItem& item) { return item.id == itemID; });
    setCallSessions(sessions);
}

// Checks the fact now and leaves the slow work to confirmFact, queued on the event loop. Until the
// knowledge base exists, which is after the embedding server has started, this does nothing.
void AppModel::confirmExtractedFact(QUuid sessionID, QUuid factID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0 || !callSessions_[index].meetingSummary)
        return;
    const auto& facts = callSessions_[index].meetingSummary->extractedFacts;
    const qsizetype fact = indexOf(facts, factID);
    if (fact < 0 || !knowledgeBase_)
        return;
    const QString title = callSessions_[index].title.trimmed();
    // The document name shows where the fact came from: the title "  Kickoff " gives "From:
    // Kickoff", a blank one "From: a call".
    const QString name =
        QStringLiteral("From: ") + (title.isEmpty() ? QStringLiteral("a call") : title);
    // The text and name are captured by value, so the queued call does not depend on the fact
    // still being in the list.
    QMetaObject::invokeMethod(
        this,
        [this, sessionID, factID, text = facts[fact].text, name] {
            // The task is dropped on purpose: a QCoro task starts at once and runs on without
            // being awaited.
            confirmFact(sessionID, factID, text, name);
        },
        Qt::QueuedConnection);
}

// Stores the text on disk, indexes it, lists it as a document and only then marks the fact
// confirmed. A failure at either of the first two steps leaves the fact unconfirmed and reports
// the error through the document library.
QCoro::Task<void> AppModel::confirmFact(QUuid sessionID, QUuid factID, QString text, QString name)
{
    QPointer<AppModel> self(this);
    // One id and one time serve the stored copy and the library entry, and the index gets the same
    // id, so all three mean the same document.
    const QUuid id = QUuid::createUuid();
    const QDateTime addedAt = documentLibrary_->nextAddedAt().first();
    QString stored;
    try {
        stored = KnowledgeBaseDocumentStore::persistPastedText(text, name, id,
                                                               Json::fromDateTime(addedAt));
    } catch (const std::exception& error) {
        documentLibrary_->setDocumentUploadError(QString::fromUtf8(factFailedPrefix) +
                                                 describe(error));
        co_return;
    }
    // Holds the error past the catch block, so that the check for a destroyed model comes before
    // any member is used on either path.
    std::optional<QString> failure;
    try {
        auto ingesting = knowledgeBase_->ingest(text, name, id);
        co_await std::move(ingesting);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self)
        co_return;
    if (failure) {
        // The stored copy stays and is imported at the next start.
        documentLibrary_->setDocumentUploadError(QString::fromUtf8(factFailedPrefix) + *failure);
        co_return;
    }
    documentLibrary_->addDocument({id, name, addedAt, QUrl::fromLocalFile(stored), text});
    // The meeting or the fact may have gone while the text was indexed.
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0 || !callSessions_[index].meetingSummary)
        co_return;
    const qsizetype fact = indexOf(callSessions_[index].meetingSummary->extractedFacts, factID);
    if (fact < 0)
        co_return;
    // Copied after the wait, so edits made while the text was indexed are kept.
    QList<CallSession> sessions = callSessions_;
    sessions[index].meetingSummary->extractedFacts[fact].confirmed = true;
    setCallSessions(sessions);
}

// Removes the fact from the summary only; a document already made from it by confirmFact is not
// touched.
void AppModel::discardExtractedFact(QUuid sessionID, QUuid factID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    if (auto& summary = sessions[index].meetingSummary)
        summary->extractedFacts.removeIf(
            [&](const ExtractedFact& fact) { return fact.id == factID; });
    setCallSessions(sessions);
}

// Renames every turn of one speaker in one meeting. The new name is trimmed and a blank one is
// refused, while the old name must match exactly as stored.
void AppModel::renameSpeaker(QUuid sessionID, QString from, QString to)
{
    const QString name = to.trimmed();
    if (name.isEmpty())
        return;
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0 || callSessions_[index].mergedTranscript.isEmpty())
        return;
    QList<CallSession> sessions = callSessions_;
    bool renamed = false;
    for (TranscriptTurn& turn : sessions[index].mergedTranscript) {
        // Turns are told apart by name alone. Renaming to a name that is already in use merges the
        // two speakers, and a later rename then takes both.
        if (turn.speaker != from)
            continue;
        turn.speaker = name;
        renamed = true;
    }
    // One publication and one save for the whole rename: a long call has hundreds of turns of
    // one speaker, and saving after each froze the window for seconds. Nobody ever sees a
    // transcript that is half renamed.
    if (renamed)
        setCallSessions(sessions);
}

// A blank title is accepted and stored as empty; confirmExtractedFact then falls back to "a call".
void AppModel::renameMeeting(QUuid sessionID, QString title)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    sessions[index].title = title.trimmed();
    setCallSessions(sessions);
}

// Notes are stored as given, without trimming, and each call publishes the whole list.
void AppModel::updateNotes(QUuid sessionID, QString notes)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    QList<CallSession> sessions = callSessions_;
    sessions[index].notes = notes;
    setCallSessions(sessions);
}

// Removes a finished meeting from the list and then its files from disk. One that is still
// capturing or pending is left alone, since its recording is still needed.
void AppModel::deleteMeeting(QUuid sessionID)
{
    const qsizetype index = sessionIndex(sessionID);
    if (index < 0)
        return;
    const CallSession::Status& status = callSessions_[index].status;
    if (status.isCapturing() || status.isPending())
        return;
    QList<CallSession> sessions = callSessions_;
    // The folder is taken from the removed entry, as nothing in the list names it afterwards.
    // Publishing comes before deleting, so the list never points to a folder that is already gone.
    const QUrl folder = sessions.takeAt(index).sessionDirectory;
    setCallSessions(sessions);
    SessionRecordingStore::deleteSessionDirectory(folder);
    // A recovered call's originals go with it: once its file is gone, nothing else names them.
    SessionRecordingStore::removeImportedOriginals(
        [&sessionID](const QUuid& id) { return id == sessionID; });
}

} // namespace quillmere
