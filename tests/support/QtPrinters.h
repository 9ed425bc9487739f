/*
 * Writes Qt strings, lists, bytes and UUIDs to a test's output stream as text.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <ostream>

// Readable GoogleTest failure messages for Qt's value types (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    // Only later items get a comma: a and b give ["a", "b"], an empty list [].
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << ']';
}

// Bytes go out unescaped, embedded zeros included.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// A null id prints as zeros, not as empty text.
inline void PrintTo(const QUuid& id, std::ostream* os)
{
    *os << id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}
