/*
 * Passes what other code wants from the user interface on to functions stored in one shared Hooks
 * object. MessageBox only builds a description; RunMessage is the call that shows it. An empty
 * slot is no error: RunMessage then prints to stderr, RegisterMessage hands out numbers itself,
 * StopRequested answers false and the others do nothing.
 */
#include "platform/ui_hooks.h"

#include "platform/format.h"
#include "platform/resources.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace ui {

// Built on first use, so code running during static initialisation can already set a hook.
Hooks& hooks() {
    static Hooks h;
    return h;
}

MessageBoxSpec MessageBox(uint16_t caption, Icon icon, Buttons buttons, uint16_t helpContext,
                          uint16_t message, std::optional<std::string> text1,
                          std::optional<std::string> text2) {
    MessageBoxSpec spec;
    // A third button picks 111 whatever the second is; a second alone picks 110, neither 112.
    spec.dialog = buttons.third ? 111 : buttons.second ? 110 : 112;
    spec.caption = caption;
    spec.icon = icon;
    spec.button1 = buttons.first;
    spec.button2 = buttons.second;
    spec.button3 = buttons.third;
    spec.helpContext = helpContext;
    spec.message = message;
    spec.hasText1 = text1.has_value();
    if (text1)
        spec.text1 = std::move(*text1);
    spec.hasText2 = text2.has_value();
    if (text2)
        spec.text2 = std::move(*text2);
    return spec;
}

int RunMessage(const MessageBoxSpec& spec) {
    if (hooks().runMessage)
        return hooks().runMessage(spec);
    // With message 0, text1 is printed as it stands and no placeholders are filled.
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
    // The size is taken before the insertion: the first name gets 0xC000, the next 0xC001. A known
    // name keeps its number, as emplace replaces nothing.
    auto [it, added] = numbers.emplace(name, 0xC000u + static_cast<unsigned>(numbers.size()));
    (void)added;
    return it->second;
}

} // namespace ui
