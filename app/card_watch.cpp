#include "app/card_watch.h"

#include "app/main_frame.h"
#include "card/card_list.h"
#include "platform/mount_watcher.h"

#include <cstdint>

#include <QMetaObject>

namespace korvex {

std::unique_ptr<platform::MountWatcher> StartCardWatch(const CardList& cards, CMainFrame& frame)
{
    // The watcher's thread only posts; the frame handles the change on the UI thread.
    auto postToFrame = [frame = &frame](std::int64_t event) {
        QMetaObject::invokeMethod(
            frame, [frame, event] { frame->OnDeviceChange(event); }, Qt::QueuedConnection);
    };
    auto watcher =
        std::make_unique<platform::MountWatcher>(cards.CardMountPointLister(), postToFrame);
    if (!watcher->Start()) {
        return nullptr;
    }
    return watcher;
}

} // namespace korvex
