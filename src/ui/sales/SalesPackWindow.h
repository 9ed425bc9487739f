#pragma once

#include <QWidget>

namespace quillmere {

class AppModel;
class SwitchToggle;

// The content of the "Sales Pack" window: what the sales pack adds, and the one switch that turns
// it on or off for the whole application. Exactly 460 wide; as high as its content.
class SalesPackWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int windowWidth = 460;

    explicit SalesPackWindow(AppModel& model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    AppModel& model_;
    SwitchToggle* toggle_;
};

} // namespace quillmere
