#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillmere {

// Stands for a screen that is not built yet: its name, a muted line, and optional buttons that
// carry out the screen's way out (so the start-up gate can be passed).
class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    // `key` names the screen in the object name ("placeholder.<key>").
    PlaceholderScreen(const QString& key, const QString& title, QWidget* parent = nullptr);

    QString key() const { return key_; }
    // Adds a button; its object name is "placeholder.<key>.<buttonKey>".
    void addAction(const QString& buttonKey, const QString& text, std::function<void()> action);

private:
    QString key_;
    QVBoxLayout* buttons_;
};

} // namespace quillmere
