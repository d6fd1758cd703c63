/*
 * Turns message box requests into text on a terminal. The installed hook prints a plain notice and
 * returns at once, while a box that asks something goes to AnswerQuestion, which takes the answer
 * from the mode, from a typed line or, with no terminal, from the choice that stops the work. A
 * refusal is also kept in one file-wide flag, which stays set across later questions until
 * ClearDeclined resets it.
 */
#include "tools/trellan/terminal_ui.h"

#include "platform/format.h"
#include "platform/resources.h"
#include "resources/string_ids.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/progress_bar.h"

#include <cctype>
#include <cstring>
#include <unistd.h>

namespace trellan {

namespace {

bool g_declined = false;

// A message box with a second button that is not Help asks something.
bool IsQuestion(const ui::MessageBoxSpec& spec) {
    return spec.dialog != 112 && spec.button2 != 0 && spec.button2 != kStrHelp;
}

// The answer that ends the work: Yes for "Stop installing this title?", the second button
// for every other question.
int StoppingAnswer(const ui::MessageBoxSpec& spec) {
    return spec.message == kStrStopQuestion ? ui::IDOK : ui::IDCANCEL;
}

// Gives 0 for a label with no letter or digit; AnswerQuestion tests for 0, so such a label matches
// no key.
char Initial(const std::string& label) {
    for (char c : label)
        if (std::isalnum(static_cast<unsigned char>(c)))
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return 0;
}

} // namespace

std::string MessageText(const ui::MessageBoxSpec& spec) {
    // The module's own text is trusted; what fills it in may come from outside.
    if (spec.message == 0)
        return tools::TerminalLines(spec.text1);
    // Named strings keep the c_str pointers below valid during the formatting; a text the spec
    // lacks goes in as null rather than as an empty string.
    const std::string text1 = tools::TerminalText(spec.text1),
                      text2 = tools::TerminalText(spec.text2);
    return platform::FormatPlaceholders(res::String(spec.message),
                                        spec.hasText1 ? text1.c_str() : nullptr,
                                        spec.hasText2 ? text2.c_str() : nullptr);
}

std::string ButtonText(uint16_t id) {
    std::string text;
    for (char c : res::String(id))
        if (c != '&')
            text += c;
    return text;
}

bool WasDeclined() {
    return g_declined;
}
void ClearDeclined() {
    g_declined = false;
}

int AnswerQuestion(const ui::MessageBoxSpec& spec, AnswerMode mode, std::FILE* in, bool interactive,
                   std::FILE* out) {
    int answer = ui::IDOK;
    if (mode == AnswerMode::yes) {
        answer = ui::IDOK;
    } else if (mode == AnswerMode::no) {
        answer = ui::IDCANCEL;
    } else if (!interactive) {
        // Nobody to ask: show what was asked and stop rather than guess.
        std::fprintf(out, "%s\n(no terminal to ask on: answer with --yes or --no)\n",
                     MessageText(spec).c_str());
        answer = StoppingAnswer(spec);
    } else {
        std::string first = ButtonText(spec.button1), second = ButtonText(spec.button2);
        if (first.empty())
            first = "OK";
        if (second.empty())
            second = "Cancel";
        const char a = Initial(first), b = Initial(second);
        // Set before the loop, so that end of input, which only breaks out, leaves the stopping
        // answer in place.
        answer = StoppingAnswer(spec);
        for (;;) {
            std::fprintf(out, "%s\n[%s/%s] ", MessageText(spec).c_str(), first.c_str(),
                         second.c_str());
            std::fflush(out);
            char line[256];
            if (!std::fgets(line, sizeof line, in)) {
                std::fputc('\n', out);
                break; // end of input: stop
            }
            if (!std::strchr(line, '\n')) // the rest of an overlong line is not an answer
                for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
                }
            const char* p = line;
            while (*p == ' ' || *p == '\t')
                ++p;
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            // Labels such as Stop and Skip share the initial s, and then only 1 and 2 are
            // accepted. An empty line gives a newline character here, matches nothing and has the
            // question printed again.
            if (c == '1' || (c != 0 && c == a && a != b)) {
                answer = ui::IDOK;
                break;
            }
            if (c == '2' || (c != 0 && c == b && a != b)) {
                answer = ui::IDCANCEL;
                break;
            }
        }
    }
    // Cancel on the stop question means carry on, so it is not counted as a refusal.
    if (spec.message != kStrStopQuestion && answer == ui::IDCANCEL)
        g_declined = true;
    return answer;
}

void InstallTerminalUi(AnswerMode mode, std::FILE* in) {
    // The hook keeps the stream pointer itself, so the stream has to stay open as long as the hook
    // is installed.
    ui::hooks().runMessage = [mode, in](const ui::MessageBoxSpec& spec) {
        BreakProgressLine();
        if (!IsQuestion(spec)) {
            std::fprintf(stderr, "%s\n", MessageText(spec).c_str());
            return ui::IDOK;
        }
        // A null stream is tested first and counts as no terminal, so fileno is not called on it.
        const bool interactive = in && isatty(fileno(in)) != 0;
        return AnswerQuestion(spec, mode, in, interactive, stderr);
    };
}

} // namespace trellan
