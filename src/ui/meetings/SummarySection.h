#pragma once

#include "records/CallSession.h"

#include <QWidget>

namespace quillmere {

class AppModel;
class QMDangerCard;
class QMDegradedNotice;
class QMText;

// A meeting's summary, or why there is none: the transcript could not be made, the summary
// failed (with a retry where the transcript is still there), or it is being generated.
class SummarySection : public QWidget
{
    Q_OBJECT
public:
    explicit SummarySection(AppModel& model, QWidget* parent = nullptr);

    void update(const CallSession& session);

private:
    AppModel& model_;
    QUuid sessionID_;
    QMText* text_;
    QMDegradedNotice* noTranscript_;
    QMDegradedNotice* summaryOnly_;
    QMDangerCard* retry_;
    QWidget* generating_;
};

} // namespace quillmere
