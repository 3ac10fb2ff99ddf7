#pragma once

// The yellow, borderless push buttons of the record views.
namespace TabStyle {

inline const char yellowButton[]
    = "QPushButton {border: none; background-color: rgb(255, 221, 0)}QPushButton:hover "
      "{background-color: rgb(229, 198, 0)}QPushButton:pressed {background-color: rgb(171, 148, "
      "0)}";

} // namespace TabStyle
