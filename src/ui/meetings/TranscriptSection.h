#pragma once

#include "records/CallSession.h"

#include <QWidget>

namespace quillmere {

class QMDisclosureButton;
class QMText;
class TranscriptLines;

// A meeting's transcript under a "Transcript" disclosure, folded at first; or why there is
// none. The lines are built the first time it unfolds, and kept (with the fold) across changes.
class TranscriptSection : public QWidget
{
    Q_OBJECT
public:
    explicit TranscriptSection(QWidget* parent = nullptr);

    void update(const CallSession& session);
    bool isExpanded() const;
    void setExpanded(bool expanded);

Q_SIGNALS:
    // `pencil`: the pressed pencil, in global coordinates.
    void renameRequested(const QString& speaker, const QRect& pencil);

private:
    QMText* notKept_;
    QMText* noSpeech_;
    QWidget* disclosure_;
    QMDisclosureButton* header_;
    QWidget* body_;
    TranscriptLines* lines_ = nullptr;
    QList<TranscriptTurn> turns_;
};

} // namespace quillmere
