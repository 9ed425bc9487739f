#pragma once

#include <QFrame>

class QLineEdit;

namespace quillmere {

class QMButton;
class QMText;

// The small panel that names a speaker: a title, the name field and "Rename". It closes on a
// click outside or Escape; Return in the field renames even while the button waits for a name.
class RenamePopover : public QFrame
{
    Q_OBJECT
public:
    explicit RenamePopover(QWidget* parent = nullptr);

    void setSpeaker(const std::optional<QString>& speaker);
    QLineEdit* field() const { return field_; }
    QMButton* button() const { return button_; }

Q_SIGNALS:
    // The user asked for the rename (the name as typed).
    void renameRequested(const QString& name);
    // Closed by any means.
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QMText* title_;
    QLineEdit* field_;
    QMButton* button_;
};

} // namespace quillmere
