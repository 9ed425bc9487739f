#pragma once

#include "ui/shell/NoticeRow.h"

namespace quillmere {

class ModelDownloader;

// The background model download's notice: progress, a pause during a call, or the failure; hidden
// (taking no space) while there is nothing to say.
class ModelDownloadNotice : public NoticeRow
{
    Q_OBJECT
public:
    explicit ModelDownloadNotice(ModelDownloader& downloader, QWidget* parent = nullptr);

    // The text shown, empty while hidden.
    QString text() const { return text_; }

private:
    void refresh();

    ModelDownloader& downloader_;
    QString text_;
};

} // namespace quillmere
