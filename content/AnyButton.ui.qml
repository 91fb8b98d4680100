import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Text button of the frequency area (split, A/B, A=B, ATT, PRE). It never checks itself:
// `checked` shows what the radio reported, a click only asks for a change.
Button {
    id: control

    property string toolTipText: ""
    // The colours of the state shown: normal, pressed or checked, disabled, disabled and checked.
    // A colour the theme gives wrongly is drawn in the normal state's colour rather than black.
    readonly property color textColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.selBtnPressedDisabled.text : ThemeManager.current.selBtnDisabled.text)
                : (control.down || control.checked ? ThemeManager.current.selBtnPressed.text : ThemeManager.current.selBtnNormal.text)
        return c.valid ? c : ThemeManager.current.selBtnNormal.text
    }
    readonly property color backgroundColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.selBtnPressedDisabled.background : ThemeManager.current.selBtnDisabled.background)
                : (control.down || control.checked ? ThemeManager.current.selBtnPressed.background : ThemeManager.current.selBtnNormal.background)
        return c.valid ? c : ThemeManager.current.selBtnNormal.background
    }
    readonly property color borderColor: {
        var c = !control.enabled
                ? (control.checked ? ThemeManager.current.selBtnPressedDisabled.border : ThemeManager.current.selBtnDisabled.border)
                : (control.down || control.checked ? ThemeManager.current.selBtnPressed.border : ThemeManager.current.selBtnNormal.border)
        return c.valid ? c : ThemeManager.current.selBtnNormal.border
    }

    width: 60
    height: 37
    checkable: false
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    font.family: ThemeManager.current.selBtnFont.family
    font.pixelSize: ThemeManager.current.selBtnFontSize

    // A label longer than the button ("SPLIT") is set smaller rather than cut.
    contentItem: Text {
        text: control.text
        font: control.font
        fontSizeMode: Text.Fit
        minimumPixelSize: 8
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
