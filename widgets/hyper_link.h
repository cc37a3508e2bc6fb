#pragma once

#include <functional>

#include <QColor>
#include <QLabel>
#include <QString>
#include <QTimer>

namespace korvex {

// A text label that behaves like a web link: its caption is drawn in the link colour, turns
// to the hover colour while the pointer is over it, shows a pointing hand and a tooltip with
// the target, and a click opens the target in the desktop's browser. The background is left
// unpainted so that the page shows through. Tab reaches it like a button: it then shows a
// dotted focus rectangle, and Enter, Return or Space open the target.
class CHyperLink : public QLabel {
    Q_OBJECT

public:
    // Opens a link target; the desktop's opener unless replaced with SetOpener.
    using Opener = std::function<void(const QString& target)>;

    // An empty caption shows the target and an empty target opens the caption.
    CHyperLink(const QString& caption, const QString& target, QWidget* parent = nullptr);

    // Changes the target; after InitialiseLink the tooltip follows it.
    void SetTarget(const QString& target);
    const QString& Target() const { return target_; }

    // Readies the link for a page: white caption with an orange hover colour, the caption
    // never underlined, the label shrunk to its caption, the pointing-hand cursor and the
    // tooltip. Call it after setting the font and the starting rectangle.
    void InitialiseLink();

    // Replaces how every link opens its target; an empty function restores the desktop's
    // opener. Lets tests see the target without starting a browser.
    static void SetOpener(Opener opener);

    // Opens the target as a click does.
    void Open();
    bool IsHovered() const { return over_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void BeginHover();
    void EndHover();
    void EndHoverIfPointerLeft();
    void ApplyTextColour();
    void FitToCaption();

    QString target_;
    QColor linkColour_;
    QColor hoverColour_;
    bool over_ = false;
    bool pressed_ = false;
    bool initialised_ = false;
    QTimer leaveTimer_;
};

} // namespace korvex
