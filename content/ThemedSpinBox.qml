import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Spin box in the colours and font of the theme, as tall as every other field. Its numbers (ports,
// speeds) are shown without thousands separators.
SpinBox {
    id: control

    implicitHeight: Constants.fieldHeight
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    palette.base: ThemeManager.current.btnNormal.background
    palette.text: ThemeManager.current.btnNormal.text
    palette.button: ThemeManager.current.btnNormal.background
    palette.buttonText: ThemeManager.current.btnNormal.text
    palette.mid: ThemeManager.current.btnPressed.background
    palette.dark: ThemeManager.current.btnNormal.border
    palette.highlight: ThemeManager.current.btnPressed.border
    palette.highlightedText: ThemeManager.current.btnPressed.text
    textFromValue: (value) => String(value)
    valueFromText: (text) => parseInt(text, 10)
    background: Rectangle {
        implicitWidth: 140
        color: ThemeManager.current.btnNormal.background
        border.color: control.activeFocus ? ThemeManager.current.btnPressed.border
                                          : ThemeManager.current.btnNormal.border
        radius: 3
    }
}
