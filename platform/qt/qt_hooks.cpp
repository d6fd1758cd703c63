#include "platform/qt/qt_hooks.h"

#include "platform/qt/help_window.h"
#include "platform/qt/messages.h"
#include "platform/qt/wait_cursor.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"

#include <QApplication>

namespace qtui {
namespace {

// User input from the window system: what a loop fetches, as against the events Qt sends
// on its own while windows open, close and change activation.
bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Sees every event before its receiver. Input from the window system and posted registered
// messages are what an ordinary modal loop dispatches; the application resets its hold count
// and cancel request there unless its pump runs. Events sent directly (the update broadcast)
// are not loop messages and pass unseen.
class CLoopFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        bool fromLoop = e->spontaneous() && IsInput(e->type());
        if (!fromLoop && IsRegisteredMessage(e->type()))
            fromLoop = static_cast<CRegisteredEvent*>(e)->m_bPosted;
        if (fromLoop)
            platform::g_run.ProcessMessageFilter();
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

void InstallQtHooks() {
    ui::Hooks& h = ui::hooks();
    h.registerMessage = [](const char* name) { return RegisterMessage(name); };
    h.broadcast = [](unsigned message) { BroadcastRegisteredMessage(message); };
    h.pumpEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    h.waitCursor = [](int delta) { WaitCursor(delta); };
    h.help = [](unsigned context) { ShowHelp(context); };
    static CLoopFilter* filter = nullptr;
    if (!filter) {
        filter = new CLoopFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace qtui
