#include "ui/setup/AppInfo.h"

#include <QCoreApplication>

#ifndef QUILLMERE_BUILD_NUMBER
#define QUILLMERE_BUILD_NUMBER ""
#endif

namespace quillmere::AppInfo {

namespace {

QString orQuestionMark(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}

} // namespace

QString shortVersion()
{
    return orQuestionMark(QCoreApplication::applicationVersion());
}

QString buildNumber()
{
    return orQuestionMark(QStringLiteral(QUILLMERE_BUILD_NUMBER));
}

} // namespace quillmere::AppInfo
