#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;

namespace quillmere {

class AdaptiveGrid;

// "Your language" and the other languages calls are in. It owns the selection its host reads; it
// stores nothing itself.
class CallLanguagesPicker : public QWidget
{
    Q_OBJECT
public:
    CallLanguagesPicker(const QString& primary, const QSet<QString>& others,
                        QWidget* parent = nullptr);

    QString primary() const { return primary_; }
    QSet<QString> others() const { return others_; }
    void setSelection(const QString& primary, const QSet<QString>& others);

Q_SIGNALS:
    // The user changed the primary language or ticked a box.
    void selectionChanged();

private:
    void refresh();

    QString primary_;
    QSet<QString> others_;
    QComboBox* primaryPicker_;
    AdaptiveGrid* grid_;
    QMap<QString, QCheckBox*> boxes_;
};

} // namespace quillmere
