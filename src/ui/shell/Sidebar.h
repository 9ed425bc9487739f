#pragma once

#include <QWidget>

#include <optional>

class QListWidget;
class QAbstractButton;

namespace quillmere {

class QMUnopenedLine;

// The main window's sections, in the sidebar's order.
enum class NavItem { meetings, actionItems, knowledgeBase, accounts };

// The list of sections and, at its foot, the feedback button and the line that says when no
// mail program took the message.
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    explicit Sidebar(QWidget* parent = nullptr);

    // None when no row is selected.
    std::optional<NavItem> selection() const;
    void setSelection(std::optional<NavItem> item);
    QMUnopenedLine* feedbackUnopened() const { return feedbackUnopened_; }

Q_SIGNALS:
    void selectionChanged();
    // The selected row was clicked.
    void sectionClicked();
    void feedbackRequested();

private:
    // The section symbols in the accent colour of the current appearance.
    void paintIcons();

    QListWidget* list_;
    QAbstractButton* feedback_;
    QMUnopenedLine* feedbackUnopened_;
};

} // namespace quillmere
