#pragma once

#include "ui/design/QMColor.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;

namespace quillmere {

class QMText;

// One thin full-width notice: a row of symbols, texts and text buttons in one colour on a wash.
// Its tokens are also set as the "qmColor" and "qmBackground" properties.
class NoticeRow : public QWidget
{
    Q_OBJECT
public:
    NoticeRow(QMColor::Token foreground, QMColor::Token background, QWidget* parent = nullptr);

    void setColors(QMColor::Token foreground, QMColor::Token background);
    QMColor::Token foreground() const { return foreground_; }
    QMColor::Token background() const { return background_; }

    // Removes every item.
    void clear();
    void addSymbol(const QString& name, int size = 12);
    QMText* addText(const QString& text);
    // A plain underlined text button, or a link (not underlined) when `link` is set.
    QAbstractButton* addTextButton(const QString& key, const QString& text,
                                   std::function<void()> action, bool link = false);
    // The "xmark" icon button.
    QAbstractButton* addDismiss(const QString& key, const QString& toolTip,
                                std::function<void()> action);
    void addStretch();
    // Items sit 8 apart; a body's items 6 apart inside a nested row.
    NoticeRow* addBodyRow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoticeRow(QMColor::Token foreground, QWidget* parent);

    QMColor::Token foreground_;
    QMColor::Token background_;
    bool paintsBackground_ = true;
    QHBoxLayout* layout_;
};

} // namespace quillmere
