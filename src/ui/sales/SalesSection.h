#pragma once

#include "ui/design/CoalescedRefresh.h"
#include "ui/sales/SalesLogic.h"

#include <QList>
#include <QWidget>

#include <initializer_list>

class QVBoxLayout;

namespace quillmere {

class AppModel;
class QMCard;
class QMText;
class SalesFieldRow;

// What a meeting's deal notes and an account's deal sheet have in common: a header over a
// column, a card of labelled fields, hiding while there is nothing to show, and one refresh on
// the next turn of the event loop however many changes of the model ask for it.
class SalesSection : public QWidget
{
    Q_OBJECT
protected:
    // `name` names the section and prefixes the names of its parts ("<name>.header").
    SalesSection(AppModel& model, const QString& name, const QString& header,
                 QWidget* parent = nullptr);

    // Reads the model again and shows what it finds.
    virtual void refresh() = 0;
    void scheduleRefresh() { refreshLater_.schedule(); }
    void changeEvent(QEvent* event) override;

    QVBoxLayout* column() const { return column_; }
    // Adds a card with one field row per label ("<name>.card", "<name>.row/<label>").
    QMCard* addFieldCard(std::initializer_list<const char*> labels, int labelWidth,
                         bool selectable);
    // Shows the card's fields that `rows` gives a value, with that value; hides the others.
    void showFields(const QList<SalesLogic::Row>& rows);
    // Shows or hides the whole section; false when hidden.
    bool showSection(bool visible);
    static QMText* caption(const QString& words, QWidget* parent);

    AppModel& model_;

private:
    QVBoxLayout* column_;
    QList<SalesFieldRow*> fields_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
};

} // namespace quillmere
