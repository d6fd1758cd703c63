/*
 * Draws the state of a running operation as one line of text. Changes arrive through the update
 * broadcast, the sink's repaint or the Counter callback, and all end in Update, which stores the
 * new status and byte count, has Line build the text, and sends it to the fleet's descriptor, the
 * terminal or both. g_current is the object that broadcasts reach, and g_lineOpen records that the
 * cursor still stands on a drawn line.
 */
#include "tools/trellan/progress_bar.h"

#include "app/installer_app.h"
#include "platform/format.h"
#include "platform/tick.h"
#include "platform/ui_hooks.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/fleet.h"

#include <cstdio>
#include <unistd.h>

namespace trellan {

namespace {

constexpr int kBarWidth = 30;
constexpr size_t kMaxStatus = 60;

TerminalProgress* g_current = nullptr;
bool g_lineOpen = false;

} // namespace

bool ProgressShown() {
    return isatty(STDERR_FILENO) != 0;
}

void BreakProgressLine() {
    if (g_lineOpen) {
        std::fputc('\n', stderr);
        g_lineOpen = false;
    }
}

TerminalProgress::TerminalProgress() {
    g_current = this;
}

TerminalProgress::~TerminalProgress() {
    // A newer object may have taken over; it then stays current.
    if (g_current == this)
        g_current = nullptr;
    BreakProgressLine();
}

core::ProgressSink TerminalProgress::Sink() {
    core::ProgressSink sink = m_fields.Sink();
    // The sink holds this object's address and must not be used after it is destroyed; the same
    // goes for Counter's callback.
    sink.repaint = [this] { Update(); };
    if (!ProgressShown())
        sink.hold = [](uint32_t) {}; // nobody looks at a full bar that is not drawn
    return sink;
}

void TerminalProgress::ShowTimeLeft() {
    m_timeLeft = true;
    m_startTick = platform::GetTickCount();
    // Work done before this call is left out of the pace.
    m_startDone = m_fields.done;
}

void TerminalProgress::SetStatus(const std::string& text) {
    m_status = text;
    // Dropped so that Update does not replace the new text with an older pending one.
    m_fields.status = nullptr;
    Update();
}

std::string TerminalProgress::Line() const {
    std::string line = tools::TerminalText(m_status.substr(0, kMaxStatus));
    // As in the dialog: no bar without a total, none once a cancel is requested.
    if (m_fields.total <= 0 || theApp.IsCancelRequested())
        return line;
    int32_t done = m_fields.done;
    if (done < 0)
        done = 0;
    if (done > m_fields.total)
        done = m_fields.total;
    // 64-bit, as done times 100 would overflow 32 bits above about 21 million. With 500 of 2000, 7
    // of the 30 cells are filled and the figure is 25%.
    const int64_t filled = static_cast<int64_t>(done) * kBarWidth / m_fields.total;
    const int64_t percent = static_cast<int64_t>(done) * 100 / m_fields.total;
    line += " [";
    for (int i = 0; i < kBarWidth; ++i)
        line += i < filled ? '#' : '.';
    line += ']';
    if (m_barOnly)
        return line;
    if (!m_itemWord.empty()) {
        line += platform::Format(" %3d%% %ld of %ld ", static_cast<int>(percent),
                                 static_cast<long>(done), static_cast<long>(m_fields.total)) +
                m_itemWord;
    } else {
        // At the total, the last count seen below it is shown instead.
        const int32_t bytes = m_fields.done < m_fields.total ? m_fields.done : m_bytes;
        line += platform::Format(" %3d%% %ld bytes", static_cast<int>(percent),
                                 static_cast<long>(bytes));
    }
    const int64_t moved = static_cast<int64_t>(done) - m_startDone;
    if (m_timeLeft && moved > 0 && done < m_fields.total) {
        // The unsigned difference stays right when the tick counter wraps.
        const int64_t elapsed = static_cast<uint32_t>(platform::GetTickCount() - m_startTick);
        // Milliseconds per unit moved, times the units left: 1000 moved in 10000 ms with 6500 to
        // go gives 65 seconds, shown as 1:05.
        const int64_t left = elapsed * (m_fields.total - done) / moved / 1000;
        line += platform::Format(" %ld:%02ld left", static_cast<long>(left / 60),
                                 static_cast<long>(left % 60));
    }
    return line;
}

transfer::Progress TerminalProgress::Counter() {
    return [this](uint32_t bytes) {
        m_fields.done += static_cast<int32_t>(bytes);
        Update();
    };
}

void TerminalProgress::Erase() {
    // Without an open line there is nothing to erase, and the cursor may stand on other output.
    if (g_current == this && g_lineOpen) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        g_lineOpen = false;
    }
}

void TerminalProgress::Update() {
    if (m_fields.status) {
        // Copied at once, because the pointer leads to a shared buffer that later texts reuse.
        m_status = m_fields.status;
        m_fields.status = nullptr;
    }
    if (m_fields.done < m_fields.total)
        m_bytes = m_fields.done;
    // Asked once a run, not at every block: the fleet hands it over when the run starts.
    static const int fleetFd = FleetProgressFd();
    if (fleetFd >= 0) {
        // A device of a fleet: its line goes to the run that draws them all, when it changes.
        static std::string last;
        const std::string line = Line();
        if (line != last) {
            last = line;
            // Text and newline go out in one write, since the reader takes one line as one change.
            const std::string out = line + "\n";
            [[maybe_unused]] const ssize_t n = ::write(fleetFd, out.data(), out.size());
        }
    }
    if (!ProgressShown())
        return;
    std::fprintf(stderr, "\r\033[K%s", Line().c_str());
    std::fflush(stderr);
    g_lineOpen = true;
}

void InstallProgressHook() {
    ui::hooks().broadcast = [](unsigned message) {
        if (message == g_msgUpdateStatus && g_current)
            g_current->Update();
    };
}

} // namespace trellan
