#include "widgets/button_st.h"

#include "widgets/accessible_widgets.h"
#include "widgets/focus_rect.h"

#include <cstddef>
#include <utility>

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvex {
namespace {

// How far caption and image move while the button is held down.
constexpr QPoint kPressedOffset(1, 1);
// The caption is centred in the button rectangle with its left edge moved this far right, so
// that it clears an image at the left edge.
constexpr int kCaptionIndent = 20;
// Distance of the focus rectangle from the edge of the painted area.
constexpr int kFocusInset = 3;
constexpr int kCaptionFlags = Qt::TextWordWrap | Qt::AlignHCenter;

// A one-pixel 3D rectangle: top and left lines in one colour, bottom and right in the other.
// The top and left lines stop one pixel short so the bottom-right colour owns both corners
// they share.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
}

} // namespace

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent)
{
    InstallAccessibleWidgets();
    // Moves must arrive without a pressed button so that a flat button notices the pointer.
    setMouseTracking(true);
    ResetColoursToSystem();
}

void CButtonST::SetFlatLook(bool flat)
{
    flat_ = flat;
    if (!flat_) {
        hovering_ = false;
    }
    update();
}

void CButtonST::SetBackgroundColour(ColourState state, const QColor& colour)
{
    colours_[static_cast<std::size_t>(state)].background = colour;
    update();
}

int CButtonST::SetImage(const QImage& image)
{
    image_ = QImage();
    update();
    if (image.isNull()) {
        return 0;
    }
    // The image is copied over the background as it is, so any transparency is dropped here.
    QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (opaque.isNull()) {
        return 1;
    }
    image_ = std::move(opaque);
    return 0;
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Images are drawn at their size in the page's units; on a scaled screen they are
    // stretched smoothly rather than by repeating pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool pressed = isDown();
    const bool focused = hasFocus();
    QRect area = rect();
    if (!flat_ && (focused || isDefault())) {
        Draw3dRect(painter, area, Qt::black, Qt::black);
        area.adjust(1, 1, -1, -1);
    }
    const StateColours& colours = CurrentColours(pressed, focused);
    painter.fillRect(area, colours.background);
    DrawBorder(painter, area, pressed);
    if (isEnabled()) {
        DrawImage(painter, area, pressed);
    }
    DrawCaption(painter, area, pressed, colours.text);
    if (focused && (!flat_ || keyboardFocus_)) {
        DrawFocusRect(painter, area.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset),
                      colours.text);
    }
}

void CButtonST::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    TrackHover(event->position().toPoint(), event->buttons());
}

void CButtonST::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    SetHovering(false);
}

void CButtonST::mousePressEvent(QMouseEvent* event)
{
    keyboardFocus_ = false;
    QPushButton::mousePressEvent(event);
}

// Space presses the button as it does every push button; Enter and Return do the same here,
// on a page as much as in a dialog.
void CButtonST::keyPressEvent(QKeyEvent* event)
{
    const bool enterKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enterKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CButtonST::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    update();
}

void CButtonST::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    keyboardFocus_ = false;
    SetHovering(false);
}

void CButtonST::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Qt itself hands the keyboard focus on to the next control.
        if (!isEnabled()) {
            SetHovering(false);
        }
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        // Colours chosen by the page give way to the new system colours for good.
        ResetColoursToSystem();
        update();
        break;
    default:
        break;
    }
}

bool CButtonST::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void CButtonST::ResetColoursToSystem()
{
    const StateColours system{palette().color(QPalette::Button),
                              palette().color(QPalette::ButtonText)};
    colours_.fill(system);
}

// The pointer starts hovering only when no left button is held (a drag from elsewhere does
// not light the button up), but a hovering button keeps following it while held.
void CButtonST::TrackHover(QPoint pos, Qt::MouseButtons buttons)
{
    if (!flat_ || ((buttons & Qt::LeftButton) && !hovering_)) {
        return;
    }
    SetHovering(rect().contains(pos));
}

void CButtonST::SetHovering(bool hovering)
{
    if (hovering_ != hovering) {
        hovering_ = hovering;
        update();
    }
}

const CButtonST::StateColours& CButtonST::CurrentColours(bool pressed, bool focused) const
{
    ColourState state = ColourState::Outside;
    if (hovering_ || pressed) {
        state = ColourState::Over;
    } else if (focused) {
        state = ColourState::Focus;
    }
    return colours_[static_cast<std::size_t>(state)];
}

// Flat: a sunken edge while pressed, nothing otherwise (also while hovering). Non-flat: a
// shadow frame while pressed, otherwise a raised edge of two lines per side.
void CButtonST::DrawBorder(QPainter& painter, const QRect& area, bool pressed) const
{
    const QPalette& colours = palette();
    if (flat_) {
        if (pressed) {
            Draw3dRect(painter, area, colours.color(QPalette::Dark),
                       colours.color(QPalette::Light));
        }
        return;
    }
    if (pressed) {
        Draw3dRect(painter, area, colours.color(QPalette::Dark), colours.color(QPalette::Dark));
        return;
    }
    Draw3dRect(painter, area, colours.color(QPalette::Light), colours.color(QPalette::Shadow));
    Draw3dRect(painter, area.adjusted(1, 1, -1, -1), colours.color(QPalette::Midlight),
               colours.color(QPalette::Dark));
}

// At the left edge and vertically centred beside a caption, centred both ways without one.
void CButtonST::DrawImage(QPainter& painter, const QRect& area, bool pressed) const
{
    if (image_.isNull()) {
        return;
    }
    QPoint origin(area.left(), area.top() + (area.height() - image_.height()) / 2);
    if (text().isEmpty()) {
        origin.setX(area.left() + (area.width() - image_.width()) / 2);
    }
    if (pressed) {
        origin += kPressedOffset;
    }
    painter.drawImage(origin, image_);
}

// The caption block is measured with word wrap, then centred in the button rectangle whose
// left edge is moved right by kCaptionIndent. A disabled caption is embossed.
void CButtonST::DrawCaption(QPainter& painter, const QRect& area, bool pressed,
                            const QColor& textColour) const
{
    if (text().isEmpty()) {
        return;
    }
    QRect captionRect = pressed ? area.translated(kPressedOffset) : area;
    captionRect.setLeft(captionRect.left() + kCaptionIndent);
    const QSize block = fontMetrics().boundingRect(captionRect, kCaptionFlags, text()).size();
    const QRect blockRect(captionRect.left() + (captionRect.width() - block.width()) / 2,
                          captionRect.top() + (captionRect.height() - block.height()) / 2,
                          block.width(), block.height());
    if (isEnabled()) {
        painter.setPen(textColour);
    } else {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(blockRect.translated(1, 1), kCaptionFlags, text());
        painter.setPen(palette().color(QPalette::Dark));
    }
    painter.drawText(blockRect, kCaptionFlags, text());
}

} // namespace korvex
