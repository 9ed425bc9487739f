#pragma once

#include <QWidget>

namespace quillmere {

// A one-pixel line across its width in the border colour, between rows of a list.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

private:
    void restyle();
};

} // namespace quillmere
