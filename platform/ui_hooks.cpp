#include "platform/ui_hooks.h"

#include "platform/format.h"
#include "platform/resources.h"

#include <cstdio>
#include <map>
#include <string>

namespace ui {

Hooks& hooks() {
    static Hooks h;
    return h;
}

int RunMessage(const MessageBoxSpec& spec) {
    if (hooks().runMessage)
        return hooks().runMessage(spec);
    std::string text = spec.message ? res::String(spec.message) : spec.text1;
    if (spec.message)
        text = platform::FormatPlaceholders(text, spec.hasText1 ? spec.text1.c_str() : nullptr,
                                            spec.hasText2 ? spec.text2.c_str() : nullptr);
    std::fprintf(stderr, "%s\n", text.c_str());
    return IDOK;
}

void PumpEvents() {
    if (hooks().pumpEvents)
        hooks().pumpEvents();
}

bool StopRequested() {
    return hooks().stopRequested && hooks().stopRequested();
}

void Broadcast(unsigned message) {
    if (hooks().broadcast)
        hooks().broadcast(message);
}

void WaitCursor(int delta) {
    if (hooks().waitCursor)
        hooks().waitCursor(delta);
}

void ShowHelp(unsigned context) {
    if (hooks().help)
        hooks().help(context);
}

unsigned RegisterMessage(const char* name) {
    if (hooks().registerMessage)
        return hooks().registerMessage(name);
    // Same range as the old registered messages.
    static std::map<std::string, unsigned> numbers;
    auto [it, added] = numbers.emplace(name, 0xC000u + static_cast<unsigned>(numbers.size()));
    (void)added;
    return it->second;
}

} // namespace ui
