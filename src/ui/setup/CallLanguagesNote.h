#pragma once

#include "ui/design/QMText.h"

namespace quillmere {

// How Quillmere treats the languages of a call, in a wrapped caption.
class CallLanguagesNote : public QMText
{
    Q_OBJECT
public:
    explicit CallLanguagesNote(QWidget* parent = nullptr);
};

} // namespace quillmere
