#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace quillmere {

// The user defaults domain: one INI file under the XDG config folder. INI keeps no types
// (a one-element list reads back as a string, false as "false"), so every read goes through
// a typed accessor that reads the stored text back as the type the key holds.
namespace Preferences {

bool contains(const QString& key);
void remove(const QString& key);

// The raw stored value, for keys whose type a caller checks itself.
QVariant value(const QString& key);

// A Bool: a bool, "true"/"false", "0"/"1", or the integers 0 and 1; anything else is no choice.
std::optional<bool> boolValue(const QString& key);
void setBool(const QString& key, bool value);

// A String: any stored scalar that is not a list.
std::optional<QString> stringValue(const QString& key);
void setString(const QString& key, const QString& value);

// An Int: an integer or its decimal text.
std::optional<qint64> intValue(const QString& key);
void setInt(const QString& key, qint64 value);

// A Double (also used for dates, as seconds since 2001-01-01).
std::optional<double> doubleValue(const QString& key);
void setDouble(const QString& key, double value);

// An array of strings: a list as it is, a single string as a one-element list, an empty list
// as empty but present. Absent, or a list holding a non-string, is no value.
std::optional<QStringList> stringList(const QString& key);
void setStringList(const QString& key, const QStringList& value);

// An array of string dictionaries.
std::optional<QList<QVariantMap>> dictionaryList(const QString& key);
void setDictionaryList(const QString& key, const QList<QVariantMap>& value);

// Writes pending changes to disk (QSettings otherwise writes lazily).
void sync();

} // namespace Preferences
} // namespace quillmere
