#include "platform/Preferences.h"

#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::Preferences {

namespace {

// The settings hold the user's own addresses and agreements: their folder and file are the
// owner's only. The file is made before QSettings first writes it, since a rewrite keeps the
// mode it finds; one an older version left open is narrowed.
QSettings settings(bool writing = false)
{
    const QString fileName = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Quillmere"), QStringLiteral("Quillmere"))
                                 .fileName();
    const QByteArray file = QFile::encodeName(fileName);
    const QString folder = QFileInfo(fileName).absolutePath();
    if (writing || QFileInfo::exists(folder))
        AppPaths::makePrivateFolder(folder);
    struct stat info
    {
    };
    if (::stat(file.constData(), &info) == 0) {
        if ((info.st_mode & 077) != 0)
            ::chmod(file.constData(), info.st_mode & 0700);
    } else if (writing) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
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
    auto s = settings(true);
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
    auto s = settings(true);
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
    auto s = settings(true);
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
    auto s = settings(true);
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
    auto s = settings(true);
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
    auto s = settings(true);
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
    auto s = settings(true);
    s.setValue(key, list);
}

void sync()
{
    auto s = settings(true);
    s.sync();
}

} // namespace quillmere::Preferences
