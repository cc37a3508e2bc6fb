#pragma once

#include <array>

#include <QColor>
#include <QImage>
#include <QPushButton>


namespace korvex {

// The push button every page uses for its picture-and-caption buttons. It paints itself: a
// background colour per state, an optional image at its left edge, the caption centred, a
// raised 3D border unless it is flat, and a hover look for flat buttons. Clicks reach the
// page through the ordinary clicked() signal; a double-click counts as two clicks, because the
// second press of a double-click is handled as a press. Space, Enter and Return press it too;
// a button that got the focus from the keyboard shows a dotted focus rectangle.
class CButtonST : public QPushButton {
    Q_OBJECT

public:
    // The states that have a background and a caption colour of their own.
    enum class ColourState { Over, Outside, Focus };

    explicit CButtonST(QWidget* parent = nullptr);

    // Flat buttons (the default) have no border until pressed and follow the pointer;
    // non-flat ones have a raised 3D border and never hover.
    void SetFlatLook(bool flat);
    // Any later palette change of the button, also one it inherits from its page or from the
    // application, puts all colours back to the palette's button and button-text colours.
    void SetBackgroundColour(ColourState state, const QColor& colour);
    // Sets the image drawn at the left edge; a null image removes it. Returns 0 on success
    // and 1 when the image cannot be turned into an opaque bitmap (the button then has no
    // image).
    int SetImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    struct StateColours {
        QColor background;
        QColor text;
    };

    void ResetColoursToSystem();
    void TrackHover(QPoint pos, Qt::MouseButtons buttons);
    void SetHovering(bool hovering);
    const StateColours& CurrentColours(bool pressed, bool focused) const;
    void DrawBorder(QPainter& painter, const QRect& area, bool pressed) const;
    void DrawImage(QPainter& painter, const QRect& area, bool pressed) const;
    void DrawCaption(QPainter& painter, const QRect& area, bool pressed,
                     const QColor& textColour) const;

    bool flat_ = true;
    bool hovering_ = false;
    // The focus came by the keyboard: a flat button then shows its focus rectangle too.
    bool keyboardFocus_ = false;
    std::array<StateColours, 3> colours_;
    QImage image_;
};

} // namespace korvex
