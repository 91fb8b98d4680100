import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Antenna button. It never checks itself: `checked` shows the antenna the switcher reported,
// a click only asks for a change.
Button {
    id: control

    property string toolTipText: ""
    // The colours of the state shown: normal, pressed or checked, disabled, disabled and checked.
    // A colour the theme gives wrongly is drawn in the normal state's colour rather than black.
    readonly property color textColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.antBtnPressedDisabled.text : ThemeManager.current.antBtnDisabled.text)
                : (control.down || control.checked ? ThemeManager.current.antBtnPressed.text : ThemeManager.current.antBtnNormal.text)
        return c.valid ? c : ThemeManager.current.antBtnNormal.text
    }
    readonly property color backgroundColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.antBtnPressedDisabled.background : ThemeManager.current.antBtnDisabled.background)
                : (control.down || control.checked ? ThemeManager.current.antBtnPressed.background : ThemeManager.current.antBtnNormal.background)
        return c.valid ? c : ThemeManager.current.antBtnNormal.background
    }
    readonly property color borderColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.antBtnPressedDisabled.border : ThemeManager.current.antBtnDisabled.border)
                : (control.down || control.checked ? ThemeManager.current.antBtnPressed.border : ThemeManager.current.antBtnNormal.border)
        return c.valid ? c : ThemeManager.current.antBtnNormal.border
    }

    width: 59
    height: 73
    checkable: false
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    font.family: ThemeManager.current.antBtnFont.family
    font.pixelSize: ThemeManager.current.antBtnFontSize

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        color: control.backgroundColor
        border.color: control.borderColor
        border.width: 1
        radius: 4
    }

    // The tool tip is made only while it can be seen.
    Loader {
        active: control.hovered && control.toolTipText !== ""
        sourceComponent: TTip {
            parent: control
            text: control.toolTipText
            visible: true
        }
    }
}
