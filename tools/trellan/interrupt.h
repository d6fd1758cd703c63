#pragma once
// Ctrl-C. While an install or a file copy runs it does what the progress dialog's Cancel does:
// at the next pump it asks "Stop installing this title?" and, on Yes, requests the cancel that
// the walk notices before its next item or block. While an uninstall runs (which has no
// cancel: it stops at its next item) or the title list is read it is only remembered;
// elsewhere it ends the program at once with status 3.
namespace trellan {

enum class InterruptMode { exit, ask, defer };

class TerminalProgress;

void InstallInterruptHandler();
// Sets the mode until the scope ends; `progress` (may be null) shows "Cancelling...".
class InterruptScope {
  public:
    InterruptScope(InterruptMode mode, TerminalProgress* progress = nullptr);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

  private:
    InterruptMode m_previous;
    TerminalProgress* m_previousProgress;
};

// A Ctrl-C came while it could not be acted on; clears the note.
bool TakeInterrupt();

// Thrown where a remembered Ctrl-C ends the command between two steps; the run ends with
// status 3.
struct Interrupted {};

} // namespace trellan
