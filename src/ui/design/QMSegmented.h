#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace quillmere {

// A row of exclusive segments, one of them chosen. `activated` tells of the user's choices only;
// setCurrentIndex() changes the choice quietly.
class QMSegmented : public QWidget
{
    Q_OBJECT
public:
    explicit QMSegmented(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton* segment(int index) const;
    int count() const;

Q_SIGNALS:
    void activated(int index);

private:
    QButtonGroup* group_;
};

} // namespace quillmere
