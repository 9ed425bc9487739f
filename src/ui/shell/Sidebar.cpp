#include "ui/shell/Sidebar.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"
#include "ui/design/QMUnopenedLine.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quillmere {

namespace {

struct Section
{
    NavItem item;
    const char* title;
    const char* symbol;
};

constexpr Section sections[] = {
    {NavItem::meetings, "Meetings", "person.2"},
    {NavItem::actionItems, "Action items", "checklist"},
    {NavItem::knowledgeBase, "Knowledge base", "books.vertical"},
    {NavItem::accounts, "Accounts", "person.crop.rectangle.stack"},
};

// Fusion shades a selected row from a lighter tint at its top, under which the white title
// reads below 4.5:1 on the dark look's highlight: the row is filled flat in the highlight.
class FlatSelection : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem flat(option);
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
            for (const auto group : {QPalette::Active, QPalette::Inactive})
                flat.palette.setBrush(group, QPalette::Highlight, Qt::transparent);
        }
        QStyledItemDelegate::paint(painter, flat, index);
    }
};

// A chrome-less, left-aligned button: symbol and title in the secondary text colour.
class FeedbackButton : public QAbstractButton
{
public:
    explicit FeedbackButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(QMFont::system(12));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("qmColor", QStringLiteral("textSecondary"));
        setProperty("qmSymbol", QStringLiteral("envelope"));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {16 + 12 + 6 + metrics.horizontalAdvance(text()) + 16, metrics.height() + 20};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor color = QMTheme::color(this, QMColor::Token::textSecondary);
        if (isDown())
            color.setAlphaF(color.alphaF() * 0.6f);
        const QRect inner = rect().adjusted(16, 10, -16, -10);
        QMSymbol::paint(painter, QStringLiteral("envelope"),
                        QRectF(inner.left(), inner.center().y() - 5.5, 12, 12), color);
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(inner.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

Sidebar::Sidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("sidebar.list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize({16, 16});
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setItemDelegate(new FlatSelection(list_));
    for (const Section& section : sections) {
        auto* row = new QListWidgetItem(QString::fromUtf8(section.title), list_);
        row->setData(Qt::UserRole, int(section.item));
        row->setData(Qt::UserRole + 1, QString::fromLatin1(section.symbol));
    }
    paintIcons();
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, &Sidebar::paintIcons);
    connect(list_, &QListWidget::itemSelectionChanged, this, &Sidebar::selectionChanged);
    // A click lands on a selected row: a new one (the press selected it) or the one already
    // shown, which then returns to the section's root.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->isSelected())
            Q_EMIT sectionClicked();
    });
    layout->addWidget(list_, 1);

    auto* feedback = new FeedbackButton(this);
    feedback->setObjectName(QStringLiteral("sidebar.feedback"));
    feedback->setText(tr("Send feedback\u2026"));
    feedback->setToolTip(tr("This opens your mail app. Please do not include recordings, full "
                            "transcripts, confidential information or credentials. Nothing is "
                            "sent until you send the email."));
    connect(feedback, &QAbstractButton::clicked, this, &Sidebar::feedbackRequested);
    feedback_ = feedback;
    layout->addWidget(feedback);
    // Under the button's title, in from the sidebar's edges as the title is.
    feedbackUnopened_ = new QMUnopenedLine(this);
    feedbackUnopened_->setObjectName(QStringLiteral("sidebar.feedbackUnopened"));
    feedbackUnopened_->setMargins({16, 0, 16, 10});
    layout->addWidget(feedbackUnopened_);

    setSelection(NavItem::meetings);
}

void Sidebar::paintIcons()
{
    const QColor color = QMTheme::color(this, QMColor::Token::accent);
    // The selected row is filled with the accent colour: its symbol takes the row's text colour
    // there, or it would vanish into the fill.
    const QColor selectedColor = list_->palette().color(QPalette::HighlightedText);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* row = list_->item(i);
        const QString symbol = row->data(Qt::UserRole + 1).toString();
        QIcon icon(QMSymbol::pixmap(symbol, 16, color, devicePixelRatioF()));
        icon.addPixmap(QMSymbol::pixmap(symbol, 16, selectedColor, devicePixelRatioF()),
                       QIcon::Selected);
        row->setIcon(icon);
    }
}

std::optional<NavItem> Sidebar::selection() const
{
    const auto selected = list_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return NavItem(selected.first()->data(Qt::UserRole).toInt());
}

void Sidebar::setSelection(std::optional<NavItem> item)
{
    if (!item) {
        list_->clearSelection();
        return;
    }
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(Qt::UserRole).toInt() == int(*item))
            list_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
}

} // namespace quillmere
