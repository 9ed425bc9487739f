#include "platform/Preferences.h"

#include <QLocale>
#include <QSettings>

namespace quillmere::Preferences {

namespace {

QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                     QStringLiteral("Quillmere"));
}

bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList;
}

} // namespace

bool contains(const QString& key)
{
    return settings().contains(key);
}

void remove(const QString& key)
{
    auto s = settings();
    s.remove(key);
}

QVariant value(const QString& key)
{
    return settings().value(key);
}

std::optional<bool> boolValue(const QString& key)
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (v.toLongLong() == 0 || v.toLongLong() == 1)
            return v.toLongLong() == 1;
        return std::nullopt;
    case QMetaType::QString: {
        const QString text = v.toString();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void setBool(const QString& key, bool value)
{
    auto s = settings();
    s.setValue(key, value);
}

std::optional<QString> stringValue(const QString& key)
{
    const QVariant v = value(key);
    if (!v.isValid() || isList(v) || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

void setString(const QString& key, const QString& value)
{
    auto s = settings();
    s.setValue(key, value);
}

std::optional<qint64> intValue(const QString& key)
{
    const QVariant v = value(key);
    if (!v.isValid() || isList(v))
        return std::nullopt;
    bool ok = false;
    const qint64 number = v.toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void setInt(const QString& key, qint64 value)
{
    auto s = settings();
    s.setValue(key, value);
}

std::optional<double> doubleValue(const QString& key)
{
    const QVariant v = value(key);
    if (!v.isValid() || isList(v))
        return std::nullopt;
    bool ok = false;
    const double number = v.toString().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void setDouble(const QString& key, double value)
{
    auto s = settings();
    // Text in the shortest round-trip form, so a date reads back as the same double.
    s.setValue(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

std::optional<QStringList> stringList(const QString& key)
{
    auto s = settings();
    if (!s.contains(key))
        return std::nullopt;
    const QVariant v = s.value(key);
    if (!v.isValid()) // "@Invalid()": an empty list was written
        return QStringList();
    if (v.typeId() == QMetaType::QString)
        return QStringList{v.toString()};
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant& element : v.toList()) {
            if (element.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(element.toString());
        }
        return list;
    }
    return std::nullopt;
}

void setStringList(const QString& key, const QStringList& value)
{
    auto s = settings();
    s.setValue(key, value);
}

std::optional<QList<QVariantMap>> dictionaryList(const QString& key)
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    QList<QVariantMap> list;
    const QVariantList elements =
        v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList{v};
    for (const QVariant& element : elements) {
        if (element.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        list.append(element.toMap());
    }
    return list;
}

void setDictionaryList(const QString& key, const QList<QVariantMap>& value)
{
    QVariantList list;
    for (const QVariantMap& map : value)
        list.append(map);
    auto s = settings();
    s.setValue(key, list);
}

void sync()
{
    auto s = settings();
    s.sync();
}

} // namespace quillmere::Preferences
