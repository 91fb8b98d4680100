import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Quality of the link to the remote box, best "excelent" to "none". Its tool tip, and a small
// pop-up a click opens, show the link's figures below the title while the link is up.
Item {
    id: control

    property string toolTipText: ""
    // One figure a line; empty while there are none.
    property string figuresText: ""
    readonly property string fullText: figuresText !== "" ? toolTipText + "\n" + figuresText : toolTipText
    readonly property alias figuresPopup: figuresPopup

    width: 25
    height: 25
    state: "none"

    Image {
        id: icon
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: "icons/link_none.svg"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: figuresPopup.visible = !figuresPopup.visible
    }

    // The tool tip is made only while it can be seen, and not over the pop-up.
    Loader {
        active: mouse.containsMouse && control.fullText !== "" && !figuresPopup.visible
        sourceComponent: TTip {
            parent: control
            text: control.fullText
            visible: true
        }
    }

    Popup {
        id: figuresPopup
        objectName: "linkFiguresPopup"
        x: control.width - width
        y: control.height + 3
        padding: Math.round(ThemeManager.current.windowFontSize / 2)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        contentItem: Text {
            objectName: "linkFiguresText"
            text: control.fullText
            font.family: ThemeManager.current.windowFont.family
            font.pixelSize: ThemeManager.current.windowFontSize
            color: ThemeManager.current.btnNormal.text
            textFormat: Text.PlainText
        }
        background: Rectangle {
            color: ThemeManager.current.color1
            border.color: ThemeManager.current.headerTextColor
            radius: 3
        }
    }

    states: [
        State {
            name: "excelent"
            PropertyChanges { target: icon; source: "icons/link_excelent.svg" }
        },
        State {
            name: "good"
            PropertyChanges { target: icon; source: "icons/link_good.svg" }
        },
        State {
            name: "mid"
            PropertyChanges { target: icon; source: "icons/link_mid.svg" }
        },
        State {
            name: "bad"
            PropertyChanges { target: icon; source: "icons/link_bad.svg" }
        },
        State {
            name: "none"
            PropertyChanges { target: icon; source: "icons/link_none.svg" }
        }
    ]
}
