import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Asks before an action on the remote box that cannot be undone from here. Going back is the
// default: Cancel has the focus, and Enter, Escape and a click beside the dialog all cancel; only
// a click on the action's own button confirms.
Popup {
    id: dialog

    // What will happen, and the label of the button that makes it happen.
    property string text
    property string actionText

    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 420, 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 16
    onOpened: cancelButton.forceActiveFocus()

    background: Rectangle {
        color: ThemeManager.current.color2
        border.color: ThemeManager.current.borderColor
        border.width: 2
        radius: 3
    }

    contentItem: Column {
        spacing: 16

        Keys.onReturnPressed: dialog.close()
        Keys.onEnterPressed: dialog.close()

        Text {
            objectName: "confirmText"
            width: parent.width
            text: dialog.text
            wrapMode: Text.WordWrap
            color: ThemeManager.current.textColor
            font.family: ThemeManager.current.windowFont.family
            font.pixelSize: ThemeManager.current.windowFontSize
        }

        Row {
            anchors.right: parent.right
            spacing: 10

            AnyButton {
                objectName: "confirmButton"
                width: 110
                text: dialog.actionText
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }
            }
            AnyButton {
                id: cancelButton
                objectName: "cancelButton"
                width: 110
                focusPolicy: Qt.StrongFocus
                font.bold: true
                text: qsTr("confirm cancel")
                onClicked: dialog.close()
                Keys.onReturnPressed: dialog.close()
                Keys.onEnterPressed: dialog.close()
            }
        }
    }
}
