import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Text button of the frequency area (split, A/B, A=B, ATT, PRE). It never checks itself:
// `checked` shows what the radio reported, a click only asks for a change.
Button {
    id: control

    property string toolTipText: ""
    readonly property var theme: ThemeManager.current
    readonly property var colors: !control.enabled
                                  ? (control.checked ? theme.selBtnPressedDisabled : theme.selBtnDisabled)
                                  : (control.down || control.checked ? theme.selBtnPressed : theme.selBtnNormal)
    // A colour a theme gives wrongly is drawn in the normal state's colour rather than black.
    readonly property color textColor: colors.text.valid ? colors.text : theme.selBtnNormal.text
    readonly property color backgroundColor: colors.background.valid ? colors.background : theme.selBtnNormal.background
    readonly property color borderColor: colors.border.valid ? colors.border : theme.selBtnNormal.border

    width: 60
    height: 37
    checkable: false
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    font.family: theme.selBtnFont.family
    font.pixelSize: theme.selBtnFontSize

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
