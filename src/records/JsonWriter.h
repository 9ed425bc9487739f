#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace quillmere {

// Writes compact JSON straight into bytes, for files written often (a meeting file is encoded
// on every edit). The output is byte for byte what QJsonDocument writes for the same object as
// long as the caller writes each object's keys in sorted order. Throws JsonError on a
// non-finite number.
class JsonWriter
{
public:
    void beginObject();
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

    const QByteArray& bytes() const { return out_; }

private:
    void separate();
    QByteArray out_;
    bool needComma_ = false;
};

} // namespace quillmere
