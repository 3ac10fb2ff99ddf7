#ifndef DIALOGSTYLE_H
#define DIALOGSTYLE_H

#include <QString>

// The style sheet fragments the question dialogs are dressed in: a dark panel, grey or white
// labels, borderless buttons, and white or yellow buttons chosen by a dynamic property.
namespace DialogStyle {

inline const char darkPanel[] = "QDialog {background-color: rgb(62, 62, 62)}";
inline const char greyLabels[] = "QLabel {color: rgb(156, 156, 156)}";
inline const char whiteLabels[] = "QLabel {color: rgb(250, 250, 250)}";
inline const char plainButtons[] = "QPushButton {border: none; text-align:center}";
inline const char yellowButtons[]
    = "*[BtnYellowNoIcon=true] {background-color: rgb(255, 221, 0); padding-left: 6px; "
      "padding-right: 6px}*[BtnYellowNoIcon=true]:hover {background-color: rgb(229, 198, "
      "0)}*[BtnYellowNoIcon=true]:pressed {background-color: rgb(171, 148, 0)}";
// The yellow buttons of the settings-type dialogs, with the narrow left padding.
inline const char narrowYellowButtons[]
    = "*[BtnYellowNoIcon=true] {background-color: rgb(255, 221, 0); padding-left: 3Px;}"
      "*[BtnYellowNoIcon=true]:hover {background-color: rgb(229, 198, 0)}"
      "*[BtnYellowNoIcon=true]:pressed {background-color: rgb(171, 148, 0)}";
inline const char whiteButtons[]
    = "*[BtnWhiteNoIcon=true] {background-color: rgb(255, 255, 255); padding-left: "
      "3Px}*[BtnWhiteNoIcon=true]:hover {background-color: rgb(229, 229, "
      "229)}*[BtnWhiteNoIcon=true]:pressed {background-color: rgb(171, 171, 171)}";

inline const char whiteButtonProperty[] = "BtnWhiteNoIcon";
inline const char yellowButtonProperty[] = "BtnYellowNoIcon";

} // namespace DialogStyle

#endif // DIALOGSTYLE_H
