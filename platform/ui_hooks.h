#pragma once
// What the layers without windows need from whatever front end runs them: message dialogs,
// the event pump, the update broadcast, the wait cursor and help. The windowed program
// installs Qt versions; the batch front end installs terminal versions; tests install their
// own. Nothing here includes Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

enum class Icon { None, Information, Exclamation, Question, Stop };

// One message dialog: 110 (two buttons), 111 (three buttons) or 112 (one button), built from
// string ids of the current resources. An id of 0 keeps the template's text.
struct MessageBoxSpec {
    int dialog = 112;
    uint16_t caption = 0;
    Icon icon = Icon::None;
    uint16_t button1 = 0;
    uint16_t button2 = 0; // 1031 of 110, button 2 of 111
    uint16_t button3 = 0; // 1033 of 111
    uint16_t helpContext = 0;
    uint16_t message = 0; // 0: text1 is the message
    bool hasText1 = false;
    std::string text1;
    bool hasText2 = false;
    std::string text2;
};

// The buttons of a message dialog as string ids, filled from the first; 0 is no button.
struct Buttons {
    uint16_t first = 0;
    uint16_t second = 0;
    uint16_t third = 0;
};

// Every question and notice is built here. The number of buttons picks the template: one
// button 112, two 110, three 111. A message of 0 shows text1 as it is; otherwise text1 and
// text2 fill its %1 and %2, and an absent text leaves its placeholder to the dialog.
MessageBoxSpec MessageBox(uint16_t caption, Icon icon, Buttons buttons, uint16_t helpContext,
                          uint16_t message, std::optional<std::string> text1 = std::nullopt,
                          std::optional<std::string> text2 = std::nullopt);

struct Hooks {
    // Runs a message dialog modally; returns IDOK or IDCANCEL.
    std::function<int(const MessageBoxSpec&)> runMessage;
    // One pass of the event loop: dispatch what is waiting, do not block.
    std::function<void()> pumpEvents;
    // Delivers a registered message to every top-level window, synchronously.
    std::function<void(unsigned message)> broadcast;
    // +1 begins the wait cursor, -1 ends it, 0 restores it after a modal dialog.
    std::function<void(int delta)> waitCursor;
    // Opens help at a context (0xFFFF closes help, for HELP_QUIT).
    std::function<void(unsigned context)> help;
    // Number for a registered message name; the same name always gives the same number.
    std::function<unsigned(const char* name)> registerMessage;
    // Whether the user asked a walk without a cancel of its own to stop at its next item
    // (Ctrl-C in the batch front end); windows have no such request.
    std::function<bool()> stopRequested;
};

// The hooks in force. Unset hooks behave as a front end without windows would: messages go
// to standard error and take the first button, the rest does nothing.
Hooks& hooks();

int RunMessage(const MessageBoxSpec& spec);
void PumpEvents();
void Broadcast(unsigned message);
void WaitCursor(int delta);
void ShowHelp(unsigned context);
unsigned RegisterMessage(const char* name);
bool StopRequested();

constexpr unsigned kHelpQuit = 0xFFFF;

} // namespace ui
