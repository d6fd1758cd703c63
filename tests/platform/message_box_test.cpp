/*
 * Runs a table of button sets, help numbers, messages and optional texts through ui::MessageBox
 * and compares the MessageBoxSpec it returns field by field.
 */
#include "platform/ui_hooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// What each kind of question or notice becomes: the buttons pick the template, and a text
// that is given, even empty, is distinct from one that is not.
TEST(MessageBox, ButtonsPickTheTemplateAndGivenTextsAreKept) {
    // The count of buttons decides the dialog, not their numbers: one gives 112, two give 110 and
    // three give 111, so {25, 26} and {1, 22} both end in 110.
    const struct {
        const char* what;
        ui::Buttons buttons;
        uint16_t help;
        uint16_t message;
        std::optional<std::string> text1, text2;
        int dialog;
    } cases[] = {
        {"notice", {1}, 0, 40, std::nullopt, std::nullopt, 112},
        {"notice with an empty name", {1}, 0, 40, std::string(), std::nullopt, 112},
        {"yes or no", {25, 26}, 0, 83, std::string("Chess"), std::nullopt, 110},
        {"report with help", {1, 22}, 13, 0, std::string("12k free"), std::nullopt, 110},
        {"three answers", {27, 28, 22}, 48, 49, std::string("GAME.EXE"), std::nullopt, 111},
        {"error with its number", {1}, 0, 60, std::string("C:\\GAMES"), std::string("7"), 112},
    };
    for (const auto& c : cases) {
        const ui::MessageBoxSpec spec =
            ui::MessageBox(5, ui::Icon::Question, c.buttons, c.help, c.message, c.text1, c.text2);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spec.dialog, c.dialog);
        EXPECT_EQ(spec.caption, 5);
        EXPECT_EQ(spec.icon, ui::Icon::Question);
        // A button the row leaves out must reach the spec with the value Buttons itself holds for
        // it.
        EXPECT_EQ(spec.button1, c.buttons.first);
        EXPECT_EQ(spec.button2, c.buttons.second);
        EXPECT_EQ(spec.button3, c.buttons.third);
        EXPECT_EQ(spec.helpContext, c.help);
        EXPECT_EQ(spec.message, c.message);
        // An absent text and an empty one both leave "" in text1, so only this flag tells the
        // first two rows apart.
        EXPECT_EQ(spec.hasText1, c.text1.has_value());
        EXPECT_EQ(spec.text1, c.text1.value_or(""));
        EXPECT_EQ(spec.hasText2, c.text2.has_value());
        EXPECT_EQ(spec.text2, c.text2.value_or(""));
    }
}

} // namespace
