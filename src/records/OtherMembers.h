#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>

namespace quillmere {

// The members of a stored object that this version does not know (a newer version wrote them),
// kept as they were read so that writing the record again does not drop them. Empty in the
// common case, where it costs one null pointer.
class OtherMembers
{
public:
    struct Member
    {
        QByteArray name;  // UTF-8, escapes resolved
        QByteArray value; // the JSON value as read, without white space outside strings
        friend bool operator==(const Member&, const Member&) = default;
    };

    bool isEmpty() const { return !d_; }
    // A repeated name keeps its last value, as in any JSON object.
    void insert(QByteArrayView name, QByteArray value);
    // Sorted by name (bytewise, as JsonWriter orders keys).
    QList<Member> members() const { return d_ ? d_->members : QList<Member>(); }

    friend bool operator==(const OtherMembers& a, const OtherMembers& b);

private:
    struct Data : QSharedData
    {
        QList<Member> members;
    };
    QSharedDataPointer<Data> d_;
};

} // namespace quillmere
