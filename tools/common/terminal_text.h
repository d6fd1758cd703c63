#pragma once
// Text from outside the program (names from the device, titles and paths from packages and
// title lists, paths from a backup) as the terminal tools print it. A terminal takes control
// characters as orders: ESC starts a sequence that can clear the screen or set the window's
// title, CR rewrites the line, and a tab or line end would split one field of the output into
// two. Each such character, each C1 control (U+0080 to U+009F, which some terminals also
// obey) and each byte that is no part of a UTF-8 character is shown as '?', as `ls -q` does.
// Letters beyond ASCII pass unchanged.
#include <string>
#include <string_view>

namespace tools {

std::string TerminalText(std::string_view text);

// For a whole message of the program's own that holds such text: its line ends stay.
std::string TerminalLines(std::string_view text);

} // namespace tools
