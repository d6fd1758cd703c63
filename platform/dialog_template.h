#pragma once
// A dialog template in dialog units, as the resource module and the program's own resources
// hold it. The dialog builder turns one into Qt controls; nothing here needs a window.
#include <cstdint>
#include <string>
#include <vector>

namespace res {

enum class ControlKind : uint8_t {
    LeftText,
    CenterText,
    RightText,
    PushButton,
    DefPushButton,
    OwnerDrawButton, // a picture button: pictures named caption + U, D, F, X
    AutoRadioButton,
    CheckBox,
    GroupBox,
    ListBox,
    ComboBox, // drop-down list
    Edit,
    Icon,
};

// Style bits of a control.
enum ControlStyle : uint32_t {
    csGroup = 1u << 0,            // starts a group (radio buttons, tab order)
    csTabStop = 1u << 1,
    csHidden = 1u << 2,
    csDisabled = 1u << 3,
    csSorted = 1u << 4,           // list box
    csNotify = 1u << 5,           // list box
    csNoIntegralHeight = 1u << 6, // list box
    csMultiLine = 1u << 7,        // edit
    csReadOnly = 1u << 8,         // edit
    csVScroll = 1u << 9,
};

// Style bits of a dialog.
enum DialogStyle : uint32_t {
    dsCaption = 1u << 0,
    dsSysMenu = 1u << 1,
    dsMinimizeBox = 1u << 2,
    dsModalFrame = 1u << 3,
};

struct ControlTemplate {
    ControlKind kind = ControlKind::LeftText;
    int16_t id = -1;
    std::string text;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
};

struct DialogTemplate {
    uint16_t id = 0;
    std::string caption;
    std::string fontName;
    uint16_t fontSize = 8;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    std::vector<ControlTemplate> controls;
};

} // namespace res
