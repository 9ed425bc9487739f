#pragma once

#include "records/ExtractedFact.h"

#include <QWidget>

namespace quillmere {

class QMPlainButton;
class QMText;
class TagChip;

// One fact the summary found: its text and either "Confirmed" or the review controls.
class FactRow : public QWidget
{
    Q_OBJECT
public:
    explicit FactRow(QWidget* parent = nullptr);

    void setFact(const ExtractedFact& fact);
    const ExtractedFact& fact() const { return fact_; }

Q_SIGNALS:
    void confirmRequested();
    void discardRequested();

private:
    ExtractedFact fact_;
    QMText* text_;
    QWidget* review_;
    QMPlainButton* confirmed_;
};

} // namespace quillmere
