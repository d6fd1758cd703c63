/*
 * Chooses a message for a byte count and formats it with the title, the kilobytes and the unit
 * letter. The install and uninstall reports differ only in how they pick the message and the
 * value; Make does the rounding and the text for both.
 */
#include "core/size_report.h"

#include "core/message_text.h"
#include "platform/resources.h"
#include "resources/string_ids.h"

namespace core {

namespace {

struct Choice {
    uint16_t message;
    int32_t value;
};

// The value stays in bytes and is never negative for non-negative figures. Needed 5000 and
// replaced 2000 give kStrAfterReplacing with 3000, which Make turns into 3 kilobytes.
Choice ChooseInstall(const InstallFigures& f, bool installed, int32_t totalSize) {
    const int32_t n = f.needed, r = f.replaced;
    if (n == 0 && r == 0)
        return installed ? Choice{kStrRequiresInstalled, totalSize} : Choice{kStrNoMemoryNeeded, 0};
    if (n == 0)
        return {kStrFrees, r - n};
    if (r == 0)
        return {kStrRequires, n};
    if (r < n)
        return {kStrAfterReplacing, n - r};
    if (r > n)
        return {kStrFrees, r - n};
    // Here both figures are equal and not zero: the net change is 0, but files would still be
    // written.
    if (f.newer)
        return {kStrAfterReplacing, 0};
    return installed ? Choice{kStrRequiresInstalled, n} : Choice{kStrNoMemoryNeeded, 0};
}

SizeReport Make(uint16_t message, int32_t value, const char* title) {
    SizeReport report;
    report.message = message;
    report.kilobytes = Kilobytes(value);
    // Every message takes all three arguments, also one whose text uses only the title.
    report.text =
        FormatText(res::String(message), {TextArg::Text(title), TextArg::Number(report.kilobytes),
                                          TextArg::Letter(SizeUnit())});
    return report;
}

} // namespace

int32_t Kilobytes(int32_t bytes) {
    // Widened first, because adding 1023 to a value near INT32_MAX would overflow 32 bits.
    return static_cast<int32_t>((static_cast<int64_t>(bytes) + 1023) / 1024);
}

char SizeUnit() {
    const std::string unit = res::String(kStrUnit);
    return unit.empty() ? '\0' : unit[0];
}

SizeReport ReportInstallSize(const InstallFigures& figures, bool installed, int32_t totalSize,
                             const char* title) {
    const Choice choice = ChooseInstall(figures, installed, totalSize);
    return Make(choice.message, choice.value, title);
}

SizeReport ReportUninstallSize(int32_t freed, const char* title) {
    const int32_t kilobytes = Kilobytes(freed);
    return Make(kilobytes != 0 ? kStrUsing : kStrAllShared, freed, title);
}

} // namespace core
