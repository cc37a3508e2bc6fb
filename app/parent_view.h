#pragma once

#include "core/message_target.h"
#include "app/page_message_target.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <span>
#include <string>

class QCheckBox;
class QComboBox;
class QTreeWidget;

namespace korvex {

class CButtonST;
class CHyperLink;
class CMainFrame;

// One column of a page's report list: its header text id and width in pixels.
struct ListColumn {
    std::uint32_t headerId;
    int width;
};

// The common base of the four pages: a frame-sized child of the main frame with the page
// background, the four page fonts, the close button in the lower right corner, two
// hyperlinks along the bottom edge and the page message. A press on the background drags the
// whole frame. Messages posted to the page (by workers or by the frame) arrive in OnMessage
// on the UI thread.
class CParentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCloseButtonId = 2224;

    explicit CParentView(CMainFrame* frame);
    ~CParentView() override;

    // Where workers and the frame post messages for this page; safe from any thread.
    MessageTarget& Target() { return target_; }

    // Posts one close request to the page; the page's OnClose decides what it means.
    void RequestClose();

    QString pageMessage; // a message the page draws on itself

protected:
    // Called with every message posted to the page, in posting order. WM_CARD_CHANGED
    // arrives after the card list has been detected anew.
    virtual void OnMessage(const Message& message);
    // The page was asked to close. By default the program ends in the normal way.
    virtual void OnClose();
    // Draws the page's own texts over the background.
    virtual void OnDraw(QPainter& painter);

    CMainFrame* Frame() const { return frame_; }

    // A picture button of the page, shown at its place: the font, the pages' button background
    // in every state, and the image and caption of the language library.
    CButtonST* CreatePictureButton(const QFont& font, std::uint32_t imageId,
                                   std::uint32_t captionId, const QRect& place);

    // A report list with full-row selection, left-aligned headers from the language library
    // and fixed column widths; column 0 carries the rows' check boxes.
    QTreeWidget* CreateReportList(const QRect& place, std::span<const ListColumn> columns,
                                  Qt::ScrollBarPolicy scrollBars);

    // Shows the text with the id in a modal "Error" box with the error icon and an OK button.
    void ShowError(std::uint32_t textId);

    // A check box without caption whose top left corner is at `place`, as large as the style
    // draws its box, so that no edge of the box is cut off.
    QCheckBox* CreateCheckBox(const QString& name, const QPoint& place);

    // The drop-down list of the cards' serial numbers, at its place.
    QComboBox* CreateCardSelector(const QRect& place);

    // Lists the serial of every detected card in the selector and selects `keep` when it is
    // listed, else the first card. Only the very serial counts: a card whose serial merely
    // starts like it is another card. Returns the selected serial; empty without a card.
    static std::string ListCardSerials(QComboBox* selector, const std::string& keep);

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QImage backgroundBitmap;
    QFont font16A;
    QFont font16B;
    QFont font14;
    QFont font13;
    CButtonST* closeButton = nullptr;
    CHyperLink* leftLink = nullptr;
    CHyperLink* rightLink = nullptr;

private:
    void CreateLinks();
    void CreateCloseButton();
    void KeepFocusOffCloseButton(QWidget* previous, QWidget* current);

    CMainFrame* frame_;
    PageMessageTarget target_;
    bool manualDrag_ = false;
    QPoint dragOffset_;
    QMetaObject::Connection focusWatch_;
};

} // namespace korvex
