#pragma once

#include "platform/UserFacingError.h"

#include <QByteArray>
#include <QString>

namespace quillmere {

// A local model server's reply of the wrong shape: the request's context word ("embed",
// "rerank", "generate", "check"), the HTTP status and the start of the body.
class KBError : public UserFacingError
{
public:
    enum class Kind { badResponse };

    // `body` is the whole reply; the error keeps its first 500 bytes when they are valid UTF-8,
    // else "<non-utf8 body>" for "embed" and "generate" and nothing for the other contexts.
    static KBError badResponse(const QString& context, int status, const QByteArray& body);

    Kind kind() const { return Kind::badResponse; }
    const QString& context() const { return context_; }
    int status() const { return status_; }
    const QString& body() const { return body_; }

private:
    KBError(QString context, int status, QString body);
    QString context_;
    int status_;
    QString body_;
};

} // namespace quillmere
