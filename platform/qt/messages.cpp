/*
 * Gives names Qt event numbers and delivers those numbers as events, either queued for one object
 * or sent directly to the top-level widgets. Registration fills a name map and a number set
 * together, and both delivery paths consult the set, dropping a number that was not registered
 * here.
 */
#include "platform/qt/messages.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <map>
#include <set>
#include <string>

namespace qtui {
namespace {
std::map<std::string, unsigned>& Names() {
    static std::map<std::string, unsigned> names;
    return names;
}
std::set<int>& Types() {
    static std::set<int> types;
    return types;
}
} // namespace

unsigned RegisterMessage(const char* name) {
    // A null name counts as the empty string, so both share one type.
    std::string key = name ? name : "";
    auto it = Names().find(key);
    if (it != Names().end())
        return it->second;
    unsigned type = static_cast<unsigned>(QEvent::registerEventType());
    Names().emplace(key, type);
    Types().insert(static_cast<int>(type));
    return type;
}

bool IsRegisteredMessage(int type) {
    return Types().count(type) != 0;
}

bool PostRegisteredMessage(QObject* target, unsigned message) {
    if (!target || !IsRegisteredMessage(static_cast<int>(message)))
        return false;
    // The event queue takes ownership of a posted event and deletes it, hence the heap; sendEvent
    // does not, so the broadcast uses a local.
    QCoreApplication::postEvent(target, new CRegisteredEvent(message, true));
    return true;
}

void BroadcastRegisteredMessage(unsigned message) {
    if (!IsRegisteredMessage(static_cast<int>(message)))
        return;
    // A receiver may close windows; hold each by a guarded pointer.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.append(w);
    for (const QPointer<QWidget>& w : windows) {
        if (!w)
            continue;
        CRegisteredEvent event(message, false);
        QCoreApplication::sendEvent(w, &event);
    }
}

} // namespace qtui
