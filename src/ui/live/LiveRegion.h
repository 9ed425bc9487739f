#pragma once

#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QVariantAnimation;

namespace quillmere {

class AppModel;
class QMDisclosureButton;

// The questions above the call notes, with a handle between them that moves the boundary and a
// header that folds the notes away. Lays its pieces out itself: the questions' height follows
// the split's own rule, which a splitter cannot express.
class LiveRegion : public QWidget
{
    Q_OBJECT
public:
    LiveRegion(AppModel& model, QWidget* conversation, QWidget* parent = nullptr);

    // While paused the questions are dimmed and take no input; the notes stay editable.
    void setPaused(bool paused);
    // During a call the questions keep one whole card in view: the notes give way first, then
    // the region asks for more height. Otherwise they keep at least the ask field.
    void setHoldsCard(bool holds);
    bool holdsCard() const { return holdsCard_; }
    void refresh();

    // The least height of the questions at the region's width, with or without a call's card.
    int questionsFloor() const { return questionsFloor(holdsCard_, width()); }
    int questionsFloor(bool withCard, int width) const;
    // The region's height at `width` at which the split's opening fraction gives the questions
    // the floor they have during a call.
    int heightForCardAtOpeningFraction(int width) const;

    double askFraction() const { return askFraction_; }
    std::optional<double> dragStartFraction() const { return dragStartFraction_; }
    bool notesCollapsed() const { return notesCollapsed_; }
    bool isFolding() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return {260, 300}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Handle;
    void layoutPieces();
    void toggleNotes();
    void drag(double dy);
    void endDrag();

    AppModel& model_;
    QWidget* askSection_;
    QWidget* conversation_;
    QWidget* questionsLabel_;
    Handle* handle_;
    QMDisclosureButton* notesHeader_;
    QWidget* editorFrame_;
    QPlainTextEdit* editor_;
    QWidget* dimming_ = nullptr;
    QVariantAnimation* fold_;

    double askFraction_;
    std::optional<double> dragStartFraction_;
    bool notesCollapsed_ = false;
    bool holdsCard_ = false;
    // The floor last given to the layout, to ask again when a new width moves it.
    int reportedFloor_ = 0;
    // 0 with the notes open, 1 folded; in between while folding.
    double foldProgress_ = 0;
    bool updatingNotes_ = false;
};

} // namespace quillmere
