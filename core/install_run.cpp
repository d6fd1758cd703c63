/*
 * Runs one installation from the first measurement to the filled progress bar. The steps share one
 * ErrorScope, so a failure skips the rest and stays in g_error, while the code after the scope
 * still evens out the wait cursor. MeasureInstall supplies the figures for the reinstall question,
 * the room check, the status text and the bar's total. InstallTitle then copies and counts
 * straight into the sink's done counter.
 */
#include "core/install_run.h"

#include "core/core_errors.h"
#include "core/install_walk.h"
#include "core/message_text.h"
#include "core/size_report.h"
#include "core/size_walk.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/qpk_pack.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/tick.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace core {

namespace {

constexpr uint32_t kFullBarMs = 500;

// A null status leaves the slot as it is.
void Show(const ProgressSink& sink, const char* status, int32_t done, int32_t total) {
    if (sink.status && status)
        *sink.status = status;
    if (sink.done)
        *sink.done = done;
    if (sink.total)
        *sink.total = total;
    ui::Broadcast(g_msgUpdateStatus);
}

void Repaint(const ProgressSink& sink) {
    if (sink.repaint)
        sink.repaint();
}

// The bar stays below 100 % until the install has finished: total exceeds needed by a
// hundredth plus one.
int32_t ProgressTotal(int32_t needed) {
    // The sum is made in 64 bits and then capped, so a needed size near INT32_MAX cannot overflow.
    // With needed 1000 the total is 10 + 1000 + 1 = 1011; with needed 0 it is 1, so the bar has no
    // zero range.
    const int64_t total = static_cast<int64_t>(needed) / 100 + needed + 1;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

} // namespace

bool AskReinstall(const char* title) {
    return ui::RunMessage(ui::MessageBox(0, ui::Icon::Question, {kStrYes, kStrNo}, 0,
                                         kStrAskReinstall, title ? title : "")) == ui::IDOK;
}

void HoldWithoutPump(uint32_t ms) {
    const uint32_t deadline = platform::GetTickCount() + ms;
    for (;;) {
        // The signed difference keeps working when the tick count wraps: a deadline of 5 and a
        // current count of 0xFFFFFFFB give 10 milliseconds left, where a plain comparison would
        // end the wait at once.
        const int32_t left = static_cast<int32_t>(deadline - platform::GetTickCount());
        if (left <= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 20)));
    }
}

int RunInstall(CDestFileSys& dest, CFileSys& source, CItlFile& titleList, CQpkPack& package,
               const ProgressSink& sink) {
    platform::g_run.DoWaitCursor(1);
    bool cursorShown = true;
    ErrorScope([&] {
        platform::CopyBounded(g_szBuffer, kBufferSize, res::String(kStrCalculating).c_str());
        Show(sink, g_szBuffer, 0, 0);
        platform::g_run.PumpMessages();

        const InstallFigures figures = MeasureInstall(dest, titleList, package);
        bool proceed = true;
        // After a cancel there is nothing left to ask.
        if (figures.replaced == figures.needed && !figures.newer &&
            !platform::g_run.IsCancelRequested() && titleList.FindMatchingPack(&package))
            proceed = AskReinstall(package.GetTitle());
        // A No leaves cursorShown true, so the cursor is taken back below, and the run still ends
        // with IDOK because no cancel was requested.
        if (!proceed)
            return;
        // The title list is written before the first file: its growth counts too, so a
        // destination short of room is told so before anything is written.
        const int64_t room = dest.GetFreeSpace();
        if (RoomNeeded(figures) > room) {
            // The figures ride along for a caller that shows them; string 58 has no place.
            const auto kilo = [](int64_t bytes) {
                // Both figures are rounded up to whole kilobytes: 1024 bytes give 1, 1025 bytes
                // give 2.
                return platform::Format("%lld%c", static_cast<long long>((bytes + 1023) / 1024),
                                        SizeUnit());
            };
            g_error.SetAndThrow(kErrNoRoom, 0, kilo(RoomNeeded(figures)).c_str(),
                                kilo(room).c_str());
        }
        if (platform::g_run.IsCancelRequested())
            return;

        const bool changes = figures.replaced != figures.needed || figures.newer;
        FormatTextInto(g_szBuffer, kBufferSize,
                       res::String(changes ? kStrInstalling : kStrUpdating),
                       {TextArg::Text(package.GetTitle())});
        const int32_t total = ProgressTotal(figures.needed);
        Show(sink, g_szBuffer, 0, total);
        Repaint(sink);
        platform::g_run.DoWaitCursor(-1);
        // The flag follows each cursor call. If InstallTitle throws, it is already false and the
        // cursor is not released a second time.
        cursorShown = false;

        InstallTitle(dest, source, titleList, package, g_msgUpdateStatus, sink.done);

        platform::g_run.DoWaitCursor(1);
        cursorShown = true;
        // Done is set to the total itself, since the bytes copied stop short of it by the margin
        // ProgressTotal adds.
        Show(sink, nullptr, total, total);
        Repaint(sink);
        if (sink.hold)
            sink.hold(kFullBarMs);
        else
            HoldWithoutPump(kFullBarMs);
    });
    if (cursorShown)
        platform::g_run.DoWaitCursor(-1);
    return platform::g_run.IsCancelRequested() ? ui::IDCANCEL : ui::IDOK;
}

} // namespace core
