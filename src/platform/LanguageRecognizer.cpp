#include "platform/LanguageRecognizer.h"

#include <QByteArray>

// The CLD2 headers use FILE without including <cstdio>.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <algorithm>

namespace quillmere {

namespace {

// CLD2 reports Norwegian as "no" (Bokmål) or "nn" (Nynorsk); both are the one Norwegian here.
QString identifier(CLD2::Language language)
{
    QString code = QString::fromLatin1(CLD2::LanguageCode(language));
    if (code == QLatin1String("no") || code == QLatin1String("nn"))
        return QStringLiteral("nb");
    return code;
}

// CLD2 cannot be told which languages to consider, so it reports its own top three and only
// the candidates among them are kept; their text percentages, renormalized, stand in for
// probabilities.
class Cld2Recognizer final : public LanguageRecognizer
{
public:
    QList<Hypothesis> hypotheses(const QString& text, const QStringList& candidates,
                                 int maximum) const override
    {
        const QByteArray utf8 = text.toUtf8();
        const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING,
                                   CLD2::UNKNOWN_LANGUAGE};
        CLD2::Language language3[3];
        int percent3[3] = {0, 0, 0};
        double normalizedScore3[3];
        int textBytes = 0;
        bool isReliable = false;
        int validPrefixBytes = 0;
        CLD2::ExtDetectLanguageSummaryCheckUTF8(
            utf8.constData(), int(utf8.size()), true, &hints, CLD2::kCLDFlagBestEffort, language3,
            percent3, normalizedScore3, nullptr, &textBytes, &isReliable, &validPrefixBytes);

        QList<Hypothesis> kept;
        double total = 0;
        for (int i = 0; i < 3; ++i) {
            if (language3[i] == CLD2::UNKNOWN_LANGUAGE || percent3[i] <= 0)
                continue;
            const QString language = identifier(language3[i]);
            if (!candidates.contains(language))
                continue;
            const auto same = std::find_if(kept.begin(), kept.end(), [&](const Hypothesis& h) {
                return h.language == language;
            });
            if (same != kept.end())
                same->probability += percent3[i];
            else
                kept.append({language, double(percent3[i])});
            total += percent3[i];
        }
        if (total <= 0)
            return {};
        for (Hypothesis& h : kept)
            h.probability /= total;
        std::stable_sort(kept.begin(), kept.end(), [](const Hypothesis& a, const Hypothesis& b) {
            return a.probability > b.probability;
        });
        if (kept.size() > maximum)
            kept.resize(std::max(0, maximum));
        return kept;
    }
};

} // namespace

std::optional<QString> LanguageRecognizer::dominantLanguage(const QString& text,
                                                            const QStringList& candidates) const
{
    const QList<Hypothesis> best = hypotheses(text, candidates, 1);
    if (best.isEmpty())
        return std::nullopt;
    return best.first().language;
}

const LanguageRecognizer& LanguageRecognizer::standard()
{
    static const Cld2Recognizer recognizer;
    return recognizer;
}

} // namespace quillmere
