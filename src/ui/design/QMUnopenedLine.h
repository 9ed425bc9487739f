#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace quillmere {

class QMText;

// The short line where a link was, saying that nothing on this computer opened it. Hidden until
// then, and again at the next try; hidden, it takes no space, margins included.
class QMUnopenedLine : public QWidget
{
    Q_OBJECT
public:
    // Hands an address to the desktop; `unopened` runs when no program took it.
    using Opener = std::function<void(const QUrl&, std::function<void()> unopened)>;

    explicit QMUnopenedLine(QWidget* parent = nullptr);

    QString text() const;
    // Space around the words while they show.
    void setMargins(const QMargins& margins);
    // Where the lines sit across the width. Give the line the whole width and align the words
    // here: an aligned item is laid out narrower than the height its layout asks it for.
    void setAlignment(Qt::Alignment alignment);

    // Hides the line and hands `url` to `opener`; shows `text` if nothing takes it, unless a
    // later try came first or the line is gone. Nothing happens without an opener.
    void open(const Opener& opener, const QUrl& url, const QString& text);
    // The same with the words `textFor(url)`.
    void open(const Opener& opener, const QUrl& url) { open(opener, url, textFor(url)); }

    // Hides the line now and returns what shows `text` when nothing took this try.
    std::function<void()> arm(const QString& text);

    // The words for an address that nothing opened, naming it so that it can be opened by hand.
    static QString textFor(const QUrl& url);

private:
    QMText* words_;
    int attempt_ = 0;
};

} // namespace quillmere
