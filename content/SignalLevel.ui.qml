import QtQuick

// Quality of the link to the remote box, best "excelent" to "none".
Item {
    id: control

    property string toolTipText: ""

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
        acceptedButtons: Qt.NoButton
    }

    // The tool tip is made only while it can be seen.
    Loader {
        active: mouse.containsMouse && control.toolTipText !== ""
        sourceComponent: TTip {
            parent: control
            text: control.toolTipText
            visible: true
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
