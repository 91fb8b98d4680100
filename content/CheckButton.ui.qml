import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Text button of the mode, step and band boxes. It never checks itself: `checked` shows what
// the radio reported, a click only asks for a change.
Button {
    id: control

    property string toolTipText: ""
    readonly property var theme: ThemeManager.current
    readonly property var colors: !control.enabled
                                  ? (control.checked ? theme.checkBtnPressedDisabled : theme.checkBtnDisabled)
                                  : (control.down || control.checked ? theme.checkBtnPressed : theme.checkBtnNormal)
    // A colour a theme gives wrongly is drawn in the normal state's colour rather than black.
    readonly property color textColor: colors.text.valid ? colors.text : theme.checkBtnNormal.text
    readonly property color backgroundColor: colors.background.valid ? colors.background : theme.checkBtnNormal.background
    readonly property color borderColor: colors.border.valid ? colors.border : theme.checkBtnNormal.border

    width: 60
    height: 37
    checkable: false
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    font.family: theme.checkBtnFont.family
    font.pixelSize: theme.checkBtnFontSize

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
