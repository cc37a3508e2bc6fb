#include "card/check_type_view.h"

#include <functional>

#include <QPainter>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/page_text.h"
#include "app/qt_resources.h"
#include "app/splash_window.h"
#include "deletion/car_file_del_view.h"
#include "local/local_update_view.h"
#include "online/net_update_view.h"
#include "widgets/button_st.h"

namespace korvex {

namespace {

// The job buttons: command id, image, caption and left edge; all on one row.
constexpr CCheckTypeView::JobButton kOnlineButton{2226, 142, 168, 150};
constexpr CCheckTypeView::JobButton kLocalButton{2227, 144, 169, 350};
constexpr CCheckTypeView::JobButton kDeleteButton{2228, 143, 206, 550};
constexpr int kButtonTop = 220;
constexpr int kButtonWidth = 130;
constexpr int kButtonHeight = 40;

constexpr int kJobPageId = 2129;

constexpr std::uint32_t kHeadingId = 167;
constexpr std::uint32_t kNoDeviceId = 170;
constexpr std::uint32_t kFirstNoteId = 223;
constexpr std::uint32_t kSecondNoteId = 224;

} // namespace

CCheckTypeView::CCheckTypeView(CMainFrame* frame) : CParentView(frame)
{
    onlineButton_ = CreateJobButton(kOnlineButton);
    localButton_ = CreateJobButton(kLocalButton);
    deleteButton_ = CreateJobButton(kDeleteButton);
    connect(onlineButton_, &CButtonST::clicked, this, &CCheckTypeView::OpenOnlinePage);
    connect(localButton_, &CButtonST::clicked, this, &CCheckTypeView::OpenLocalPage);
    connect(deleteButton_, &CButtonST::clicked, this, &CCheckTypeView::OpenDeletionPage);
    // The card list built at start-up decides the first state; no discovery here.
    ApplyCardState();
}

CButtonST* CCheckTypeView::CreateJobButton(const JobButton& place)
{
    CButtonST* button =
        CreatePictureButton(font14, place.bitmapId, place.captionId,
                            QRect(place.left, kButtonTop, kButtonWidth, kButtonHeight));
    button->setObjectName(QStringLiteral("button%1").arg(place.commandId));
    return button;
}

void CCheckTypeView::ApplyCardState()
{
    const CardList& cards = GlobalData().cardList;
    const bool cardPresent = cards.Count() > 0;
    if (cardPresent) {
        pageMessage.clear();
        GlobalData().selectedSerial = cards.At(0).serial;
    } else {
        pageMessage = ResourceString(kNoDeviceId);
    }
    for (CButtonST* button : {onlineButton_, localButton_, deleteButton_}) {
        button->setVisible(cardPresent);
    }
}

void CCheckTypeView::OnMessage(const Message& message)
{
    if (message.id == WM_CARD_CHANGED) {
        ApplyCardState();
        update();
    }
}

void CCheckTypeView::OnDraw(QPainter& painter)
{
    painter.setFont(font16A);
    painter.setPen(Qt::black);
    painter.drawText(TextRect(30, 360, 630, 380), Qt::AlignLeft | Qt::AlignTop,
                     ResourceString(kFirstNoteId));
    painter.drawText(TextRect(40, 380, 640, 420), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     ResourceString(kSecondNoteId));
    if (pageMessage.isEmpty()) {
        DrawLine(painter, TextRect(100, 180, 250, 200), Qt::AlignLeft, ResourceString(kHeadingId));
    } else {
        painter.setPen(QColor(255, 0, 0));
        DrawCentredLine(painter, TextRect(200, 220, 600, 240), pageMessage);
    }
}

void CCheckTypeView::OpenOnlinePage()
{
    auto* page = new CNetUpdateView(Frame());
    page->setObjectName(QStringLiteral("page%1").arg(kJobPageId));
    OpenBehindSplash(page, [page] { page->RefreshPage(); });
}

void CCheckTypeView::OpenLocalPage()
{
    // The local page reads nothing slow when it opens, so it needs no splash.
    ShowInstead(new CLocalUpdateView(Frame()));
}

void CCheckTypeView::OpenDeletionPage()
{
    deletePage_ = new CCarFileDelView(Frame());
    deletePage_->setObjectName(QStringLiteral("page%1").arg(kJobPageId));
    OpenBehindSplash(deletePage_, [page = deletePage_] { page->LoadSelectedCard(); });
}

void CCheckTypeView::OpenBehindSplash(CParentView* page, const std::function<void()>& fill)
{
    closeButton->hide();
    setEnabled(false);
    page->setEnabled(false);
    page->hide();
    {
        // The splash stays on screen while the page reads the card on this thread.
        CSplashWindow splash(Frame());
        splash.ShowNow();
        fill();
    }
    // Clicks made while the page loaded must not act on it afterwards.
    Frame()->DropInputMadeUntilNow();
    ShowInstead(page);
}

void CCheckTypeView::ShowInstead(CParentView* page)
{
    hide();
    Frame()->SetActiveView(page);
    page->show();
    page->setEnabled(true);
    // A splash may have taken the activation; the frame gets it back, as an owner does when
    // its owned window goes, so that the new page really receives the focus.
    Frame()->activateWindow();
    page->setFocus();
}

} // namespace korvex
