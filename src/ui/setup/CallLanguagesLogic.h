#pragma once

#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere::CallLanguagesLogic {

// The user's own language and the other languages their calls are in. `others` may hold the
// primary code: it is then neither shown nor stored, and returns when the primary moves away.
struct Selection
{
    QString primary;
    QSet<QString> others;
    friend bool operator==(const Selection&, const Selection&) = default;
};

// Where the choice starts: the stored list when one is stored (even an empty one), else a
// suggestion from the system language (`localeCode` empty when it has none).
Selection initial(const std::optional<QStringList>& stored, const QString& localeCode);
// The same from the preferences and the system locale.
Selection initial();

// The system language's two-letter code; empty for the C locale and for none.
QString languageCode(const QLocale& locale);

// The list to store: the primary first, then the supported others in catalogue order.
QStringList ordered(const QString& primary, const QSet<QString>& others);

// The codes the grid shows: every supported one but the primary, in catalogue order.
QStringList gridCodes(const QString& primary);

// Columns of at least `minimum` wide that fit in `width`.
int gridColumns(int width, int minimum, int spacing);

inline constexpr char noteText[] =
    "Quillmere recognizes the language each person speaks and keeps it for the call. Transcripts "
    "stay in the language that was spoken; nothing is translated. Summaries are written in the "
    "call's language, or in yours when the two sides speak different languages. Answers come in "
    "the language you ask in.";
inline constexpr char savedText[] = "Saved. Applies from your next call.";

} // namespace quillmere::CallLanguagesLogic
