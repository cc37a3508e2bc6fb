#pragma once

#include <cstdint>
#include <functional>

#include "app/parent_view.h"

namespace korvex {

class CButtonST;
class CCarFileDelView;

// The start page: one picture button per job (online update, local update, deletion of
// vehicle software) above a few lines of explanation. While no device card is present the
// buttons are hidden and the no-device message is shown in red instead; every card arrival or
// removal re-detects the cards. A job button opens that job's page in place of this one, which
// stays hidden for the rest of the program. Closing this page ends the program.
class CCheckTypeView : public CParentView {
    Q_OBJECT

public:
    // Where a job button sits and what it shows.
    struct JobButton {
        int commandId;
        std::uint32_t bitmapId;
        std::uint32_t captionId;
        int left;
    };

    explicit CCheckTypeView(CMainFrame* frame);

protected:
    void OnMessage(const Message& message) override;
    void OnDraw(QPainter& painter) override;

private:
    CButtonST* CreateJobButton(const JobButton& place);
    // Buttons and message for the current card list; with a card, its first card becomes the
    // one the pages work on.
    void ApplyCardState();
    void OpenOnlinePage();
    void OpenLocalPage();
    void OpenDeletionPage();

    // Fills a new job page on this thread while the splash covers the wait, then shows it in
    // place of this page. Clicks made meanwhile are dropped.
    void OpenBehindSplash(CParentView* page, const std::function<void()>& fill);
    // Makes the page the shown, active one with the focus, and hides this page for good.
    void ShowInstead(CParentView* page);

    CButtonST* onlineButton_ = nullptr;
    CButtonST* localButton_ = nullptr;
    CButtonST* deleteButton_ = nullptr;
    CCarFileDelView* deletePage_ = nullptr; // the page the delete button opened last; not owned
};

} // namespace korvex
