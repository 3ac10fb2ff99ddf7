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
// The colours a question dialog's texts are drawn in and on, stated by the dialog itself: the
// style sheet of a window the dialog opens over reaches every widget below that window, the
// dialog's labels and buttons included, and would otherwise paint them in its own colours (the
// size grip in the corner would be a white square on the dark panel).
inline const char ownColours[]
    = "QLabel {background-color: transparent}QPushButton {color: rgb(0, 0, 0)}"
      "QPushButton:disabled {color: rgb(97, 97, 97)}"
      "QLineEdit {color: rgb(0, 0, 0); background-color: rgb(255, 255, 255)}"
      "QSizeGrip {background-color: transparent}";
// For the combo boxes the main window's grey reaches (the Dive Information page's, and those of
// the toolkit's own dialogs the window owns: the file chooser, the print dialog): the style draws
// an open list as a menu whose current entry is highlighted in the combo box's background, that
// grey, under white text that cannot be read. The current entry's text is black instead; the
// style's outline still marks the entry.
inline const char readableListEntries[] = "QComboBox::item:selected {color: black}";
inline const char whiteButtons[]
    = "*[BtnWhiteNoIcon=true] {background-color: rgb(255, 255, 255); padding-left: "
      "3Px}*[BtnWhiteNoIcon=true]:hover {background-color: rgb(229, 229, "
      "229)}*[BtnWhiteNoIcon=true]:pressed {background-color: rgb(171, 171, 171)}";

// The white buttons with an icon at their left.
inline const char whiteIconButtons[]
    = "*[BtnWhite=true] {background-color: rgb(255, 255, 255); padding-left: "
      "37Px}*[BtnWhite=true]:hover {background-color: rgb(229, 229, "
      "229)}*[BtnWhite=true]:pressed {background-color: rgb(171, 171, 171)}";

// The texts of white and yellow buttons: black, and a dark grey while disabled that still reads
// on either face in the thin application font (the style's own disabled grey is too light on
// yellow, and a lighter grey's thin strokes are drawn lighter still).
inline const char buttonTexts[]
    = "QPushButton {color: rgb(0, 0, 0)}QPushButton:disabled {color: rgb(64, 64, 64)}";

// The options dialogs (chart options, record filter): grey radio buttons and check boxes as well,
// and every kind of button.
inline QString optionsDialog()
{
    return QLatin1String(darkPanel) + QLatin1String(greyLabels)
        + QLatin1String("QRadioButton {color: rgb(156, 156, 156)}") + QLatin1String(plainButtons)
        + QLatin1String(buttonTexts) + QLatin1String(whiteIconButtons) + QLatin1String(whiteButtons)
        + QLatin1String(narrowYellowButtons)
        + QLatin1String("QCheckBox {color: rgb(156, 156, 156)}");
}

// The status button of the connection dialog and of the theme designer: with the device-info
// picture at its left while a device is linked, plain otherwise.
inline const char statusWithPicture[]
    = "QPushButton {margin-top: 1px;margin-bottom: 1px;background-image: "
      "url(:/Images/deviceinfoleft.png);padding-left: 45Px;background-repeat: "
      "no-repeat;background-position: left middle;background-origin: margin}";
inline const char statusWithoutPicture[] = "QPushButton {margin-top: 1px;margin-bottom: "
                                           "1px;background-image: none;padding-left: 20Px}";

inline const char whiteButtonProperty[] = "BtnWhiteNoIcon";
inline const char yellowButtonProperty[] = "BtnYellowNoIcon";

} // namespace DialogStyle

#endif // DIALOGSTYLE_H
