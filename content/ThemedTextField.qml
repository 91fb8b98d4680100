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
    // The field's own text colour, which is readable on the field; slanted, it is told from a
    // typed text.
    placeholderTextColor: ThemeManager.current.btnNormal.text
    font.italic: text === "" && placeholderText !== ""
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
