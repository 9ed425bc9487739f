#pragma once

#include "ui/design/QMText.h"

namespace quillmere {

// The small upper-case section label: the caller's words in capitals, letter-spaced, muted unless
// the caller gives a colour.
class QMLabel : public QMText
{
    Q_OBJECT
public:
    explicit QMLabel(const QString& words, QMColor::Token color = QMColor::Token::textMuted,
                     QWidget* parent = nullptr);

    QString words() const { return words_; }

private:
    QString words_;
};

} // namespace quillmere
