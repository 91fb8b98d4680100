import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Number field of the settings screens: typed in or stepped with the wheel, as tall as every
// other field and in the theme's colours. Whole numbers without thousands separators.
SpinBox {
    id: control

    implicitHeight: Constants.fieldHeight
    editable: true
    wheelEnabled: true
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
    background: Rectangle {
        implicitWidth: 140
        color: ThemeManager.current.btnNormal.background
        border.color: control.activeFocus ? ThemeManager.current.btnPressed.border
                                          : ThemeManager.current.btnNormal.border
        radius: 3
    }
    textFromValue: (value) => String(value)
    valueFromText: (text) => parseInt(text, 10)
    validator: IntValidator {
        bottom: Math.min(control.from, control.to)
        top: Math.max(control.from, control.to)
    }
}
