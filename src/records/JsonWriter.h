#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVarLengthArray>

#include "records/OtherMembers.h"

#include <optional>

namespace quillmere {

// Writes compact JSON straight into bytes, for files written often (a meeting file is encoded
// on every edit). The output is byte for byte what QJsonDocument writes for the same object as
// long as the caller writes each object's keys in sorted order. Throws JsonError on a
// non-finite number.
class JsonWriter
{
public:
    void beginObject();
    // An object that also holds `others`: each goes in among the keys the caller writes, in
    // their sorted place.
    void beginObject(const OtherMembers& others);
    void endObject();
    void beginArray();
    void endArray();
    // The next member's name; a value call must follow.
    void key(QLatin1StringView name);

    void value(const QString& text);
    void value(double number);
    void value(bool flag);
    void value(const QUuid& id); // upper case
    void value(const QUrl& url);
    void value(const QStringList& texts);
    void value(const QList<double>& numbers);

    // A member with its value; an absent optional is left out.
    template <typename T> void member(const char* name, const T& v)
    {
        key(QLatin1StringView(name));
        value(v);
    }
    template <typename T> void member(const char* name, const std::optional<T>& v)
    {
        if (v)
            member(name, *v);
    }

    const QByteArray& bytes() const { return out_; }

private:
    void separate();
    // Writes the other members of the innermost object that sort before `name` (all for null).
    void writeOthersBefore(const QByteArrayView* name);

    struct Open
    {
        QList<OtherMembers::Member> others;
        qsizetype next = 0;
    };
    QVarLengthArray<Open, 8> open_; // the objects begun and not yet ended, innermost last
    QByteArray out_;
    bool needComma_ = false;
};

} // namespace quillmere
