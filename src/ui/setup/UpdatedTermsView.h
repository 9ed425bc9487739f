#pragma once

#include "ui/setup/SetupServices.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace quillmere {

class LegalLinks;

// Asks a user who accepted earlier terms to agree to the current ones, to keep to the existing
// content for now, or to quit.
class UpdatedTermsView : public QWidget
{
    Q_OBJECT
public:
    UpdatedTermsView(SetupServices services, std::function<void()> onAgree,
                     std::function<void()> onOpenExisting, QWidget* parent = nullptr);

    bool agreed() const { return agreed_; }

private:
    void refresh();
    void agree();

    SetupServices services_;
    std::function<void()> onAgree_;
    std::function<void()> onOpenExisting_;
    bool agreed_ = false;
    LegalLinks* links_;
    QCheckBox* agreeBox_;
    QPushButton* agreeButton_;
};

} // namespace quillmere
