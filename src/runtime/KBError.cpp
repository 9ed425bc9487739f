/*
 * Turns a model server's unusable reply into an exception whose message joins the context, the
 * HTTP status and the start of the body.
 */
#include "runtime/KBError.h"

#include "platform/StrictUtf8.h"

namespace quillmere {

namespace {

constexpr qsizetype bodyBytesShown = 500;

} // namespace

// The base class is built first, so context and body are read for the message before they are
// moved into the members.
KBError::KBError(QString context, int status, QString body)
    : UserFacingError(context + QStringLiteral(" got HTTP ") + QString::number(status) +
                      QStringLiteral(": ") + body),
      context_(std::move(context)), status_(status), body_(std::move(body))
{}

KBError KBError::badResponse(const QString& context, int status, const QByteArray& body)
{
    const auto text =
        StrictUtf8::decode(QByteArrayView(body).first(std::min(body.size(), bodyBytesShown)));
    QString shown;
    if (text)
        shown = *text;
    else if (context == u"embed" || context == u"generate")
        shown = QStringLiteral("<non-utf8 body>");
    return KBError(context, status, shown);
}

} // namespace quillmere
