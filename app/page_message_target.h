#pragma once

#include "core/message_target.h"

#include <QEvent>

#include <mutex>

class QObject;

namespace korvex {

// The Qt event that carries one posted Message to a page on the UI thread.
class PageMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();

    explicit PageMessageEvent(Message message);
    const Message& message() const { return message_; }

private:
    Message message_;
};

// Delivers posted messages to a page as PageMessageEvents: any thread may post, the page
// receives them in order on its own thread. Once detached (the page is going away) further
// posts are dropped, like messages posted to a window that no longer exists.
class PageMessageTarget : public MessageTarget {
public:
    explicit PageMessageTarget(QObject* receiver);
    ~PageMessageTarget() override;

    using MessageTarget::Post;
    void Post(Message message) override;

    // Stops delivery; called by the receiver before it is destroyed.
    void Detach();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

} // namespace korvex
