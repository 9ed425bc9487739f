#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QAbstractButton;
class QVBoxLayout;

namespace quillmere {

// The suggestions under a field of the "Tag this call" sheet: the records that match, each
// with a menu to delete it, and a last row that creates a new record from the typed text.
class SuggestionBox : public QFrame
{
    Q_OBJECT
public:
    // `deleteText` is the menu command of every suggestion ("Delete Account…").
    SuggestionBox(const QString& deleteText, QWidget* parent = nullptr);

    void setRows(const QStringList& suggestions, const QString& createText);

Q_SIGNALS:
    void suggestionChosen(int index);
    void createChosen();
    void deleteRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMenu(int index, const QPoint& at);

    QString deleteText_;
    QVBoxLayout* layout_;
    QList<QAbstractButton*> rows_;
    qsizetype shown_ = 0;
    QAbstractButton* create_;
};

} // namespace quillmere
