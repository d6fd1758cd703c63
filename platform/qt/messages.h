#pragma once
// Registered messages as Qt event types: one type per name, obtained once at start; posted to
// one window or sent to every top-level window.
#include <QEvent>

class QObject;

namespace qtui {

// The event that carries a registered message. Posted ones came through the event loop, as a
// posted message did; sent ones (the broadcast) are delivered at once.
class CRegisteredEvent : public QEvent {
  public:
    CRegisteredEvent(unsigned message, bool posted)
        : QEvent(static_cast<QEvent::Type>(message)), m_bPosted(posted) {}
    bool m_bPosted;
};

// The event type for a name; the same name gives the same number.
unsigned RegisterMessage(const char* name);
bool IsRegisteredMessage(int type);

// Queues the message for `target` (a window); false when there is none.
bool PostRegisteredMessage(QObject* target, unsigned message);
// Delivers the message at once to each top-level window.
void BroadcastRegisteredMessage(unsigned message);

} // namespace qtui
