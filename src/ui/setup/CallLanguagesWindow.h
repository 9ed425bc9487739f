#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace quillmere {

class CallLanguagesPicker;
class QMText;

// The call languages with a Save button: it stores the choice, confirms it, then runs `onSaved`.
// The choice starts from what is stored each time the window is built.
class CallLanguagesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CallLanguagesWindow(std::function<void()> onSaved = {}, QWidget* parent = nullptr);

    bool saved() const { return saved_; }

    // Its fixed width, and the height its wrapped texts need at that width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void save();
    void refresh();

    std::function<void()> onSaved_;
    bool saved_ = false;
    CallLanguagesPicker* picker_;
    QMText* savedLine_;
    QPushButton* saveButton_;
};

} // namespace quillmere
