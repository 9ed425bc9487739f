#include "ui/setup/CallLanguagesLogic.h"

#include "platform/Preferences.h"
#include "records/CallLanguages.h"

#include <algorithm>

namespace quillmere::CallLanguagesLogic {

Selection initial(const std::optional<QStringList>& stored, const QString& localeCode)
{
    if (stored) {
        QStringList codes;
        for (const QString& code : *stored)
            if (CallLanguages::language(code))
                codes.append(code);
        if (codes.isEmpty())
            codes.append(QStringLiteral("en"));
        const QStringList rest = codes.mid(1);
        return {codes.first(), QSet<QString>(rest.cbegin(), rest.cend())};
    }
    QString code = localeCode.isEmpty() ? QStringLiteral("en") : localeCode;
    if (code == QLatin1String("nb") || code == QLatin1String("nn"))
        code = QStringLiteral("no");
    if (!CallLanguages::language(code) || code == QLatin1String("en"))
        return {QStringLiteral("en"), {}};
    return {code, {QStringLiteral("en")}};
}

Selection initial()
{
    return initial(Preferences::stringList(QString::fromLatin1(CallLanguages::selectedKey)),
                   languageCode(QLocale::system()));
}

QString languageCode(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return {};
    return QLocale::languageToCode(language);
}

QStringList ordered(const QString& primary, const QSet<QString>& others)
{
    QStringList result{primary};
    for (const CallLanguages::Language& language : CallLanguages::supported())
        if (language.code != primary && others.contains(language.code))
            result.append(language.code);
    return result;
}

QStringList gridCodes(const QString& primary)
{
    QStringList codes;
    for (const CallLanguages::Language& language : CallLanguages::supported())
        if (language.code != primary)
            codes.append(language.code);
    return codes;
}

int gridColumns(int width, int minimum, int spacing)
{
    return std::max(1, (width + spacing) / (minimum + spacing));
}

} // namespace quillmere::CallLanguagesLogic
