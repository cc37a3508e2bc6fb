/*
 * Turns messages posted from any thread into Qt events queued to one receiver. A mutex keeps Post
 * and Detach from overlapping.
 */
#include "app/page_message_target.h"

#include <QCoreApplication>

namespace korvex {

QEvent::Type PageMessageEvent::EventType()
{
    // Registered only on the first call, so every event and every check in customEvent use the
    // same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

PageMessageEvent::PageMessageEvent(Message message)
    : QEvent(EventType()), message_(std::move(message))
{
}

PageMessageTarget::PageMessageTarget(QObject* receiver) : receiver_(receiver) {}

PageMessageTarget::~PageMessageTarget()
{
    Detach();
}

void PageMessageTarget::Post(Message message)
{
    // The lock is held through postEvent, so Detach cannot clear the receiver between the check
    // and the post.
    std::lock_guard lock(mutex_);
    if (receiver_ != nullptr) {
        // postEvent never blocks and takes ownership of the event.
        QCoreApplication::postEvent(receiver_, new PageMessageEvent(std::move(message)));
    }
}

void PageMessageTarget::Detach()
{
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

} // namespace korvex
