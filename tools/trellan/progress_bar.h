#pragma once
// The progress dialog's bar on a terminal: status text, percentage and bytes on one line of
// standard error, redrawn at every update broadcast; nothing at all when standard error is not
// a terminal.
#include "core/progress_sink.h"
#include "transfer/copy.h"

#include <cstdint>
#include <string>

namespace trellan {

class TerminalProgress {
  public:
    // Becomes the progress that update broadcasts draw, until destroyed.
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // The fields the install run writes; the full-bar hold is kept only when a bar is shown.
    core::ProgressSink Sink();
    core::ProgressFields& Fields() { return m_fields; }
    // What a transfer tells after each block: its bytes are added and the line redrawn.
    transfer::Progress Counter();
    // Takes the status text (it lives in the shared buffer) and redraws.
    void Update();
    // A new status line, shown at once.
    void SetStatus(const std::string& text);

    // While connecting the bar shows the wait, with no percentage or bytes.
    void SetBarOnly(bool barOnly) { m_barOnly = barOnly; }
    // The line also tells the time left, from the pace since this call.
    void ShowTimeLeft();
    // The fields count items, not bytes: the line shows "3 of 8 " and word instead of bytes.
    void CountItems(const std::string& word) { m_itemWord = word; }

    // Takes the drawn line off the terminal: a wait that is over leaves nothing behind.
    void Erase();

    // The line as it would be drawn (for the tests).
    std::string Line() const;

  private:
    core::ProgressFields m_fields;
    std::string m_status;
    bool m_barOnly = false;
    // Bytes copied as last seen below the total: the install fills the bar at the end with a
    // total a hundredth above the bytes, which is no byte count.
    int32_t m_bytes = 0;
    bool m_timeLeft = false;
    std::string m_itemWord; // empty: the fields are bytes
    uint32_t m_startTick = 0;
    int32_t m_startDone = 0;
};

// Installs the update-broadcast hook that draws the current TerminalProgress.
void InstallProgressHook();
// Ends a drawn bar line so that a message can be printed below it.
void BreakProgressLine();
// Whether bars are drawn (standard error is a terminal).
bool ProgressShown();

} // namespace trellan
