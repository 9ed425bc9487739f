#pragma once

#include "records/CallSession.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace quillmere {

class AppModel;
class FactRow;

// The facts a meeting's summary found, to add to the knowledge base or throw away, in one card.
class FactsSection : public QWidget
{
    Q_OBJECT
public:
    explicit FactsSection(AppModel& model, QWidget* parent = nullptr);

    void update(const CallSession& session);
    FactRow* row(const QUuid& factID) const { return rows_.value(factID); }

private:
    AppModel& model_;
    QUuid sessionID_;
    QVBoxLayout* rowsLayout_;
    QHash<QUuid, FactRow*> rows_;
    QList<QWidget*> dividers_;
};

} // namespace quillmere
