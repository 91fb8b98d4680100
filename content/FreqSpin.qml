import QtQuick
import "Functions.js" as Functions

// Frequency display in hertz, "MMM.kkk.hhh". The mouse wheel over a digit changes the value by
// that digit's weight, one step per wheel event, keeping it between 0 and 999999999.
Rectangle {
    id: spin

    property int value: 0
    property int fontSize: 34
    property string toolTipText: ""
    readonly property real zoneWidth: fontSize / 2.0
    readonly property alias text: label.text
    readonly property alias hovered: mouse.containsMouse

    // Weight of the digit under x (relative to the display), 0 over a separator or outside.
    function weightAt(x) {
        const cell = Math.floor((x - label.x) / spin.zoneWidth)
        if (cell < 0 || cell > 10 || cell === 3 || cell === 7)
            return 0
        const digit = cell - Math.floor(cell / 4)
        return Math.pow(10, 8 - digit)
    }

    function wheelStep(weight, up) {
        if (weight <= 0)
            return
        if (up) {
            if (spin.value < 1000000000 - weight)
                spin.value += weight
        } else if (spin.value >= weight) {
            spin.value -= weight
        }
    }

    implicitWidth: 11 * zoneWidth + 2 * label.x
    implicitHeight: label.implicitHeight + 4
    color: "#242424"
    radius: 4

    FontLoader {
        id: mono
        source: "fonts/Inconsolata.ttf"
    }

    Text {
        id: label
        objectName: "digits"
        x: Math.round(spin.fontSize / 5)
        anchors.verticalCenter: parent.verticalCenter
        text: Functions.freqText(spin.value)
        font.family: mono.name
        font.bold: true
        font.pixelSize: spin.fontSize
        color: "#cecece"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            // A sideways scroll has no direction for the digits.
            if (wheel.angleDelta.y !== 0)
                spin.wheelStep(spin.weightAt(wheel.x), wheel.angleDelta.y > 0)
        }
    }

    // The tool tip is made only while it can be seen.
    Loader {
        active: mouse.containsMouse && spin.toolTipText !== ""
        sourceComponent: TTip {
            parent: spin
            text: spin.toolTipText
            visible: true
        }
    }
}
