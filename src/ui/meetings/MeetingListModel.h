#pragma once

#include "records/CallSession.h"
#include "ui/design/MeetingBadge.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>

namespace quillmere {

// The meetings as rows, in stored order and keyed by id. A new list is compared with the rows
// shown, so a change of one meeting updates one row and a row's texts are worked out again only
// when what they depend on changed.
class MeetingListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MetaRole,
        BadgeRole,      // MeetingBadge as int
        LiveBorderRole, // bool: the meeting is being recorded
        StatusRole,     // CallSession::Status::Kind as int
    };

    struct Row
    {
        QUuid id;
        CallSession::Status status;
        QString title;
        QString meta;
    };

    // What the row texts depend on besides the meeting itself.
    struct Context
    {
        std::optional<QUuid> currentSessionID;
        QString liveTitle;
        bool salesPackEnabled = false;
    };

    explicit MeetingListModel(QObject* parent = nullptr);

    void setSessions(const QList<CallSession>& sessions, const Context& context);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Row& row(int index) const { return entries_.at(index).row; }
    int rowOf(const QUuid& id) const;

private:
    struct Entry
    {
        Row row;
        // The inputs the texts were made from.
        double startedAt = 0;
        QString titleSource;
        std::optional<double> talkFraction;
        bool salesPackEnabled = false;
    };

    Entry makeEntry(const CallSession& session, const Context& context,
                    const Entry* previous) const;
    void replaceAll(QList<Entry> entries);

    QList<Entry> entries_;
};

} // namespace quillmere
