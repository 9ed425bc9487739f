#pragma once

#include "ui/shell/NoticeRow.h"

class QProgressBar;

namespace quillmere {

class FirstRunModelSetup;

// Above the onboarding flow: the progress of the required models' download, or why it paused.
class FirstRunDownloadBanner : public NoticeRow
{
    Q_OBJECT
public:
    explicit FirstRunDownloadBanner(FirstRunModelSetup& setup, QWidget* parent = nullptr);

    QString text() const { return text_; }

private:
    void refresh();

    FirstRunModelSetup& setup_;
    QString text_;
};

} // namespace quillmere
