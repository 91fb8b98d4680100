import QtQuick

// On/off image button of the tool bar (sound and microphone mute): "on" or "off".
Item {
    id: control

    property url onSource
    property url offSource
    property string toolTipText: ""

    signal clicked()

    width: 25
    height: 25
    state: "on"
    opacity: enabled ? 1.0 : 0.45

    Image {
        id: icon
        anchors.fill: parent
        anchors.margins: 1
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: control.onSource
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: control.clicked()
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
            name: "on"
            PropertyChanges { target: icon; source: control.onSource }
        },
        State {
            name: "off"
            PropertyChanges { target: icon; source: control.offSource }
        }
    ]
}
