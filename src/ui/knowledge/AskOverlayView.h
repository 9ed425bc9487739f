#pragma once

#include "ui/knowledge/AskSession.h"

#include <QWidget>

namespace quillmere {

class AppModel;
class AskInlineView;

// The ask window's content: a close button above a fresh ask box. Escape closes the window;
// the answer model is warmed up each time the window appears.
class AskOverlayView : public QWidget
{
    Q_OBJECT
public:
    explicit AskOverlayView(
        AppModel& model,
        std::chrono::milliseconds quietThreshold = AskSession::defaultQuietThreshold,
        QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void closeWindow();

    AppModel& model_;
    AskInlineView* askBox_;
    bool preloaded_ = false;
};

} // namespace quillmere
