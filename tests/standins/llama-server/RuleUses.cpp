// How often each fixture rule with a "times" limit has been applied in this server's life.
#include "Fixture.h"

#include <QJsonDocument>

#include <map>
#include <mutex>

namespace standin {

bool takeRuleUse(const QJsonObject& rule)
{
    if (!rule.contains(QLatin1String("times")))
        return true;
    static std::mutex mutex;
    static std::map<QByteArray, int> uses;
    // A rule is known by its text, so equal rules share their count.
    const QByteArray key = QJsonDocument(rule).toJson(QJsonDocument::Compact);
    std::lock_guard guard(mutex);
    int& used = uses[key];
    if (used >= rule.value(QLatin1String("times")).toInt())
        return false;
    ++used;
    return true;
}

} // namespace standin
