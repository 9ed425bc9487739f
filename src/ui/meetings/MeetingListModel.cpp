#include "ui/meetings/MeetingListModel.h"

#include "ui/meetings/MeetingsListLogic.h"

#include <QHash>

#include <functional>

namespace quillmere {

namespace {

bool sameIds(const QList<CallSession>& sessions, qsizetype count,
             const std::function<QUuid(qsizetype)>& idAt)
{
    if (sessions.size() != count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (sessions.at(i).id != idAt(i))
            return false;
    }
    return true;
}

} // namespace

MeetingListModel::MeetingListModel(QObject* parent) : QAbstractListModel(parent) {}

int MeetingListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant MeetingListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const Row& r = entries_.at(index.row()).row;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.title;
    case IdRole:
        return r.id;
    case MetaRole:
        return r.meta;
    case BadgeRole:
        return int(MeetingsListLogic::badgeFor(r.status));
    case LiveBorderRole:
        return r.status.kind() == CallSession::Status::Kind::recording;
    case StatusRole:
        return int(r.status.kind());
    default:
        return {};
    }
}

int MeetingListModel::rowOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).row.id == id)
            return int(i);
    }
    return -1;
}

MeetingListModel::Entry MeetingListModel::makeEntry(const CallSession& session,
                                                    const Context& context,
                                                    const Entry* previous) const
{
    const bool isCurrent = context.currentSessionID && *context.currentSessionID == session.id;
    Entry entry;
    entry.row.id = session.id;
    entry.row.status = session.status;
    entry.startedAt = session.startedAt;
    entry.titleSource = isCurrent ? context.liveTitle : session.title;
    entry.talkFraction = session.finalTalkFraction;
    entry.salesPackEnabled = context.salesPackEnabled;
    // Formatting dates is the costly part of a row; a keystroke elsewhere must not redo it for
    // every stored meeting.
    if (previous && previous->startedAt == entry.startedAt &&
        previous->titleSource == entry.titleSource) {
        entry.row.title = previous->row.title;
    } else {
        entry.row.title =
            MeetingsListLogic::rowTitle(session, context.currentSessionID, context.liveTitle);
    }
    if (previous && previous->startedAt == entry.startedAt &&
        previous->row.status == entry.row.status && previous->talkFraction == entry.talkFraction &&
        previous->salesPackEnabled == entry.salesPackEnabled) {
        entry.row.meta = previous->row.meta;
    } else {
        entry.row.meta = MeetingsListLogic::metaLine(session, context.salesPackEnabled);
    }
    return entry;
}

void MeetingListModel::setSessions(const QList<CallSession>& sessions, const Context& context)
{
    const auto shownId = [this](qsizetype i) { return entries_.at(i).row.id; };
    const auto sameRow = [](const Row& a, const Row& b) {
        return a.status == b.status && a.title == b.title && a.meta == b.meta;
    };

    // The usual case: the same meetings in the same order, some of them changed.
    if (sameIds(sessions, entries_.size(), shownId)) {
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            Entry entry = makeEntry(sessions.at(i), context, &entries_.at(i));
            const bool changed = !sameRow(entry.row, entries_.at(i).row);
            entries_[i] = std::move(entry);
            if (changed)
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }

    QHash<QUuid, qsizetype> previousIndex;
    previousIndex.reserve(entries_.size());
    for (qsizetype i = 0; i < entries_.size(); ++i)
        previousIndex.insert(entries_.at(i).row.id, i);
    QList<Entry> next;
    next.reserve(sessions.size());
    for (const CallSession& session : sessions) {
        const auto found = previousIndex.constFind(session.id);
        next.append(makeEntry(session, context,
                              found == previousIndex.cend() ? nullptr : &entries_.at(*found)));
    }
    replaceAll(std::move(next));
}

void MeetingListModel::replaceAll(QList<Entry> next)
{
    const qsizetype oldCount = entries_.size();
    const qsizetype newCount = next.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount &&
           entries_.at(prefix).row.id == next.at(prefix).row.id)
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           entries_.at(oldCount - 1 - suffix).row.id == next.at(newCount - 1 - suffix).row.id)
        ++suffix;

    // One run of rows added or taken away, as when a call starts or a meeting is deleted;
    // anything else is told as a reset.
    if (prefix + suffix == oldCount && newCount > oldCount) {
        beginInsertRows({}, int(prefix), int(newCount - suffix - 1));
        entries_ = std::move(next);
        endInsertRows();
    } else if (prefix + suffix == newCount && oldCount > newCount) {
        beginRemoveRows({}, int(prefix), int(oldCount - suffix - 1));
        entries_ = std::move(next);
        endRemoveRows();
    } else {
        beginResetModel();
        entries_ = std::move(next);
        endResetModel();
        return;
    }
    if (!entries_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(entries_.size() - 1)));
}

} // namespace quillmere
