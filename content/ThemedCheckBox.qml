import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Check box of the settings screens in the theme's colours and window font.
CheckBox {
    id: control

    implicitHeight: Constants.fieldHeight
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    palette.base: ThemeManager.current.btnNormal.background
    palette.text: ThemeManager.current.btnNormal.text
    palette.mid: ThemeManager.current.btnNormal.border
    palette.dark: ThemeManager.current.btnNormal.border
    palette.light: ThemeManager.current.btnPressed.background
    palette.windowText: ThemeManager.current.textColor

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: ThemeManager.current.textColor
        verticalAlignment: Text.AlignVCenter
    }
}
