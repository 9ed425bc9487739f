#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace quillmere {

// Explains a problem ("what", "why") and offers a fix; a second, outlined button appears only
// when both its title and its action are given. The card never dismisses itself.
class QMDangerCard : public QWidget
{
    Q_OBJECT
public:
    QMDangerCard(const QString& what, const QString& why, const QString& actionLabel,
                 std::function<void()> action,
                 const std::optional<QString>& secondaryLabel = std::nullopt,
                 std::function<void()> secondaryAction = {}, QWidget* parent = nullptr);

    // Null when the card shows the fix button alone.

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmere
