import QtQuick
import BackendInterface

// Tuning dial. Turning it clockwise (by dragging around its centre or by the wheel) emits
// valLeft, counter-clockwise valRight. Shows "RX" while receiving, "TX" while transmitting.
Item {
    id: dial

    property real angle: 0
    property string toolTipText: ""

    signal valLeft()
    signal valRight()

    width: 180
    height: 180
    state: "recive"

    Image {
        id: knob
        objectName: "knob"
        anchors.centerIn: parent
        width: Math.min(dial.width, dial.height)
        height: width
        sourceSize.width: 256
        sourceSize.height: 256
        smooth: true
        rotation: dial.angle
        source: "icons/Dimmer.png"
        opacity: dial.enabled ? 1.0 : 0.6
    }

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: "RX"
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: 26
        font.bold: true
        color: "#d8d8d8"
    }

    MouseArea {
        id: mouse
        property real lastAngle: 0

        anchors.fill: parent
        hoverEnabled: true
        onPressed: (event) => lastAngle = Math.atan2(event.y - height / 2, event.x - width / 2) * 180 / Math.PI
        onPositionChanged: (event) => {
            if (!pressed)
                return
            const now = Math.atan2(event.y - height / 2, event.x - width / 2) * 180 / Math.PI
            let diff = now - lastAngle
            // The shorter way round: crossing the 180 degree line is a small turn, not a big one.
            if (diff > 180)
                diff -= 360
            else if (diff < -180)
                diff += 360
            lastAngle = now
            if (diff === 0)
                return
            dial.angle = (dial.angle + diff) % 360
            if (diff > 0)
                dial.valLeft()
            else
                dial.valRight()
        }
        onWheel: (wheel) => {
            // A sideways scroll says nothing about the direction of the dial.
            if (wheel.angleDelta.y === 0)
                return
            dial.angle = (dial.angle + wheel.angleDelta.y / 120) % 360
            if (wheel.angleDelta.y < 0)
                dial.valRight()
            else
                dial.valLeft()
        }
    }

    // The tool tip is made only while it can be seen.
    Loader {
        active: mouse.containsMouse && !mouse.pressed && dial.toolTipText !== ""
        sourceComponent: TTip {
            parent: dial
            text: dial.toolTipText
            visible: true
        }
    }

    states: [
        State {
            name: "recive"
            PropertyChanges { target: knob; source: "icons/Dimmer.png" }
            PropertyChanges { target: label; text: "RX"; color: "#d8d8d8" }
        },
        State {
            name: "transmit"
            PropertyChanges { target: knob; source: "icons/Dimmer_red.png" }
            PropertyChanges { target: label; text: "TX"; color: "#ffd0c8" }
        }
    ]
}
