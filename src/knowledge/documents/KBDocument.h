#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace quillmere {

// A knowledge-base document as the screens list it; made by the application model once its
// import succeeded.
struct KBDocument
{
    QUuid id;
    QString name;
    QDateTime addedAt;
    QUrl fileURL; // the stored file, or the file inside a connected folder
    QString extractedText;
    friend bool operator==(const KBDocument&, const KBDocument&) = default;
};

} // namespace quillmere
