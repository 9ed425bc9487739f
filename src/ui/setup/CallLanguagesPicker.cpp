#include "ui/setup/CallLanguagesPicker.h"

#include "records/CallLanguages.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSpacing.h"
#include "ui/design/QMText.h"
#include "ui/setup/AdaptiveGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

CallLanguagesPicker::CallLanguagesPicker(const QString& primary, const QSet<QString>& others,
                                         QWidget* parent)
    : QWidget(parent), primary_(primary), others_(others), primaryPicker_(new QComboBox(this)),
      grid_(new AdaptiveGrid(120, QMSpacing::s8, 6, this))
{
    setObjectName(QStringLiteral("callLanguages.picker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(QMSpacing::s12);

    // 1. "Your language", at most 280 wide together with its label.
    auto* pickerRow = new QWidget(this);
    pickerRow->setMaximumWidth(280);
    auto* row = new QHBoxLayout(pickerRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("Your language"), pickerRow);
    label->setBuddy(primaryPicker_);
    row->addWidget(label);
    primaryPicker_->setObjectName(QStringLiteral("callLanguages.primary"));
    for (const CallLanguages::Language& language : CallLanguages::supported())
        primaryPicker_->addItem(language.nativeName, language.code);
    primaryPicker_->setParent(pickerRow);
    row->addWidget(primaryPicker_, 1);
    layout->addWidget(pickerRow);

    // 2. The heading of the grid.
    auto* heading = new QMText(tr("Other languages your calls are in"), this);
    heading->setFont(QMFont::font(QMFont::Token::bodyMedium));
    layout->addWidget(heading);

    // 3. One box per language; the primary one is hidden, never removed, so its tick survives.
    grid_->setObjectName(QStringLiteral("callLanguages.grid"));
    for (const CallLanguages::Language& language : CallLanguages::supported()) {
        auto* box = new QCheckBox(language.nativeName);
        box->setObjectName(QStringLiteral("callLanguages.other.") + language.code);
        grid_->addItem(box);
        boxes_.insert(language.code, box);
        connect(box, &QCheckBox::toggled, this, [this, code = language.code](bool on) {
            if (on == others_.contains(code))
                return;
            if (on)
                others_.insert(code);
            else
                others_.remove(code);
            Q_EMIT selectionChanged();
        });
    }
    layout->addWidget(grid_);

    connect(primaryPicker_, &QComboBox::currentIndexChanged, this, [this] {
        const QString code = primaryPicker_->currentData().toString();
        if (code.isEmpty() || code == primary_)
            return;
        primary_ = code;
        refresh();
        Q_EMIT selectionChanged();
    });
    refresh();
}

void CallLanguagesPicker::setSelection(const QString& primary, const QSet<QString>& others)
{
    primary_ = primary;
    others_ = others;
    refresh();
}

void CallLanguagesPicker::refresh()
{
    const int index = primaryPicker_->findData(primary_);
    if (index >= 0 && index != primaryPicker_->currentIndex()) {
        QSignalBlocker block(primaryPicker_);
        primaryPicker_->setCurrentIndex(index);
    }
    for (auto it = boxes_.cbegin(); it != boxes_.cend(); ++it) {
        QCheckBox* box = it.value();
        box->setHidden(it.key() == primary_);
        if (box->isChecked() != others_.contains(it.key())) {
            QSignalBlocker block(box);
            box->setChecked(others_.contains(it.key()));
        }
    }
    grid_->relayout();
}

} // namespace quillmere
