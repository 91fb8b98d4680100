import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Antenna button. It never checks itself: `checked` shows the antenna the switcher reported,
// a click only asks for a change.
Button {
    id: control

    property string toolTipText: ""
    readonly property var theme: ThemeManager.current
    readonly property var colors: !control.enabled
                                  ? (control.checked ? theme.antBtnPressedDisabled : theme.antBtnDisabled)
                                  : (control.down || control.checked ? theme.antBtnPressed : theme.antBtnNormal)
    // A colour a theme gives wrongly is drawn in the normal state's colour rather than black.
    readonly property color textColor: colors.text.valid ? colors.text : theme.antBtnNormal.text
    readonly property color backgroundColor: colors.background.valid ? colors.background : theme.antBtnNormal.background
    readonly property color borderColor: colors.border.valid ? colors.border : theme.antBtnNormal.border

    width: 59
    height: 73
    checkable: false
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    font.family: theme.antBtnFont.family
    font.pixelSize: theme.antBtnFontSize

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
