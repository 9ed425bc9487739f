#include "ui/accounts/SuggestionBox.h"

#include "ui/design/QMColor.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr int paddingX = 8;
constexpr int paddingY = 6;

// One row: its text verbatim, left-aligned over the box's full width.
class SuggestionRow : public QAbstractButton
{
public:
    SuggestionRow(bool isCreate, QWidget* parent) : QAbstractButton(parent), isCreate_(isCreate)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(QMFont::system(12.5, isCreate ? QFont::Medium : QFont::Normal));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("qmColor", isCreate ? QStringLiteral("accent") : QStringLiteral("text"));
    }

    void setWords(const QString& words)
    {
        words_ = words;
        setAccessibleName(words);
        updateGeometry();
        update();
    }
    QString words() const { return words_; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(words_) + 2 * paddingX, metrics.height() + 2 * paddingY};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (isDown() || hasFocus())
            painter.fillRect(rect(), QMTheme::color(this, QMColor::Token::surface2));
        painter.setPen(
            QMTheme::color(this, isCreate_ ? QMColor::Token::accent : QMColor::Token::text));
        const QRect area = rect().adjusted(paddingX, 0, -paddingX, 0);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(words_, Qt::ElideRight, area.width()));
    }

private:
    bool isCreate_;
    QString words_;
};

} // namespace

SuggestionBox::SuggestionBox(const QString& deleteText, QWidget* parent)
    : QFrame(parent), deleteText_(deleteText)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(0);
    auto* create = new SuggestionRow(true, this);
    create->setObjectName(QStringLiteral("tagSheet.createRow"));
    connect(create, &QAbstractButton::clicked, this, &SuggestionBox::createChosen);
    layout_->addWidget(create);
    create_ = create;
}

void SuggestionBox::setRows(const QStringList& suggestions, const QString& createText)
{
    // Rows are reused; a keystroke changes their words.
    while (rows_.size() < suggestions.size()) {
        const int index = int(rows_.size());
        auto* row = new SuggestionRow(false, this);
        row->setObjectName(QStringLiteral("tagSheet.suggestion_%1").arg(index));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QAbstractButton::clicked, this,
                [this, index] { Q_EMIT suggestionChosen(index); });
        connect(row, &QWidget::customContextMenuRequested, this,
                [this, index, row](const QPoint& at) { showMenu(index, row->mapToGlobal(at)); });
        layout_->insertWidget(index, row);
        rows_.append(row);
    }
    shown_ = suggestions.size();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        auto* row = static_cast<SuggestionRow*>(rows_[i]);
        row->setVisible(i < shown_);
        if (i < shown_)
            row->setWords(suggestions[i]);
    }
    static_cast<SuggestionRow*>(create_)->setWords(createText);
}

void SuggestionBox::showMenu(int index, const QPoint& at)
{
    if (index >= shown_)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tagSheet.suggestionMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon trash(QMSymbol::pixmap(QStringLiteral("trash"), 16,
                                       QMTheme::color(this, QMColor::Token::live),
                                       devicePixelRatioF()));
    menu->addAction(trash, deleteText_, this, [this, index] { Q_EMIT deleteRequested(index); });
    menu->popup(at);
}

void SuggestionBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, QMRadius::control - 0.5, QMRadius::control - 0.5);
    painter.fillPath(shape, QMTheme::color(this, QMColor::Token::surface));
    painter.setPen(QPen(QMTheme::color(this, QMColor::Token::border), 1));
    painter.drawPath(shape);
}

} // namespace quillmere
