#pragma once

#include <memory>

namespace korvex {

class CardList;
class CMainFrame;

namespace platform {
class MountWatcher;
}

// Watches the mount table for the cards of the list (removable drives and extra folders that
// something is mounted on) and hands every arrival and removal to the frame on the UI thread,
// which passes it to the active page. Null when the mount table cannot be watched. The
// watcher must be destroyed before the frame.
std::unique_ptr<platform::MountWatcher> StartCardWatch(const CardList& cards, CMainFrame& frame);

} // namespace korvex
