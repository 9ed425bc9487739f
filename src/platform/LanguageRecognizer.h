#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere {

// Recognizes the language of a text among a set of candidate languages. Languages are named by
// the recognizer's own identifiers ("nb" for Norwegian); callers map their codes to them.
class LanguageRecognizer
{
public:
    struct Hypothesis
    {
        QString language;
        double probability = 0;
    };

    virtual ~LanguageRecognizer() = default;

    // At most `maximum` hypotheses, best first, each among `candidates`, with probabilities that
    // add up to 1 over those returned; none when no candidate language is recognized.
    virtual QList<Hypothesis> hypotheses(const QString& text, const QStringList& candidates,
                                         int maximum = 3) const = 0;

    // The most probable candidate language, or none.
    std::optional<QString> dominantLanguage(const QString& text,
                                            const QStringList& candidates) const;

    // The recognizer the app uses (CLD2). Stateless, so one instance serves every thread.
    static const LanguageRecognizer& standard();
};

} // namespace quillmere
