#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quillmere {

// Base of every component's error: what() is the sentence the user sees.
class UserFacingError : public std::exception
{
public:
    explicit UserFacingError(QString message)
        : message_(std::move(message)), utf8_(message_.toUtf8())
    {}

    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
    QByteArray utf8_;
};

// The sentence for the user: a user-facing error's own, else what the exception says.
inline QString describe(const std::exception& error)
{
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error))
        return userFacing->message();
    return QString::fromUtf8(error.what());
}

} // namespace quillmere
