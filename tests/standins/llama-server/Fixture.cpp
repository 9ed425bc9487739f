#include "Fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace standin {

QJsonObject fixtureSection(const char* name)
{
    const char* path = std::getenv("LLAMA_STANDIN_FIXTURE");
    if (!path || !*path)
        return {};
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(name)).toObject();
}

std::optional<QJsonObject> matchingRule(const QJsonObject& section, const QString& text)
{
    for (const QJsonValue& value : section.value(QLatin1String("rules")).toArray()) {
        QJsonObject rule = value.toObject();
        const QString contains = rule.value(QLatin1String("contains")).toString();
        if ((contains.isEmpty() || text.contains(contains)) && takeRuleUse(rule))
            return rule;
    }
    return std::nullopt;
}

bool applyRule(const QJsonObject& rule, httplib::Response& response)
{
    const int delay = rule.value(QLatin1String("delayMs")).toInt();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // A reply held until a file exists lets a test end a slow request when it chooses, however
    // slowly a loaded machine runs the rest (given up after two minutes).
    const QString releasedBy = rule.value(QLatin1String("releasedBy")).toString();
    if (!releasedBy.isEmpty()) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!QFile::exists(releasedBy) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!rule.contains(QLatin1String("status")) && !rule.contains(QLatin1String("body")))
        return false;
    response.status = rule.value(QLatin1String("status")).toInt(200);
    const QJsonValue body = rule.value(QLatin1String("body"));
    // A body given as an array of byte values can hold bytes that are not UTF-8.
    QByteArray bytes;
    if (body.isArray()) {
        for (const QJsonValue& byte : body.toArray())
            bytes.append(char(byte.toInt()));
    } else {
        bytes = body.toString().toUtf8();
    }
    response.set_content(toStd(bytes), "application/json");
    return true;
}

QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            result << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        result << current;
    return result;
}

QByteArray toBytes(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace standin
