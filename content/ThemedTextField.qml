import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Text field in the colours and font of the theme, as tall as every other field.
TextField {
    id: control

    implicitHeight: Constants.fieldHeight
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    color: ThemeManager.current.btnNormal.text
    placeholderTextColor: ThemeManager.current.headerTextColor
    selectionColor: ThemeManager.current.btnPressed.background
    selectedTextColor: ThemeManager.current.btnPressed.text
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true

    background: Rectangle {
        implicitWidth: 120
        color: ThemeManager.current.btnNormal.background
        border.color: control.activeFocus ? ThemeManager.current.btnPressed.border
                                          : ThemeManager.current.btnNormal.border
        radius: 3
    }
}
