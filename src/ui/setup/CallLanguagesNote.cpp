#include "ui/setup/CallLanguagesNote.h"

#include "ui/design/QMFont.h"
#include "ui/setup/CallLanguagesLogic.h"

namespace quillmere {

CallLanguagesNote::CallLanguagesNote(QWidget* parent)
    : QMText(QString::fromUtf8(CallLanguagesLogic::noteText), parent)
{
    setObjectName(QStringLiteral("callLanguages.note"));
    setFont(QMFont::font(QMFont::Token::caption));
    setColorToken(QMColor::Token::textSecondary);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

} // namespace quillmere
