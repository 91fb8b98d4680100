import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Text button of the mode, step and band boxes. It never checks itself: `checked` shows what
// the radio reported, a click only asks for a change.
Button {
    id: control

    property string toolTipText: ""
    // The colours of the state shown: normal, pressed or checked, disabled, disabled and checked.
    // A colour the theme gives wrongly is drawn in the normal state's colour rather than black.
    readonly property color textColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.checkBtnPressedDisabled.text : ThemeManager.current.checkBtnDisabled.text)
                : (control.down || control.checked ? ThemeManager.current.checkBtnPressed.text : ThemeManager.current.checkBtnNormal.text)
        return c.valid ? c : ThemeManager.current.checkBtnNormal.text
    }
    readonly property color backgroundColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.checkBtnPressedDisabled.background : ThemeManager.current.checkBtnDisabled.background)
                : (control.down || control.checked ? ThemeManager.current.checkBtnPressed.background : ThemeManager.current.checkBtnNormal.background)
        return c.valid ? c : ThemeManager.current.checkBtnNormal.background
    }
    readonly property color borderColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.checkBtnPressedDisabled.border : ThemeManager.current.checkBtnDisabled.border)
                : (control.down || control.checked ? ThemeManager.current.checkBtnPressed.border : ThemeManager.current.checkBtnNormal.border)
        return c.valid ? c : ThemeManager.current.checkBtnNormal.border
    }

    width: 60
    height: 37
    checkable: false
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    font.family: ThemeManager.current.checkBtnFont.family
    font.pixelSize: ThemeManager.current.checkBtnFontSize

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
