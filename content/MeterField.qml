import QtQuick
import BackendInterface

// The S-meter, SWR and power bars on their printed scales.
Item {
    id: field
    property real sMeterValue: 0
    property real swrValue: 1.0
    property real powerValue: 0
    property alias sMeter: sMeter
    property alias swrMeter: swrMeter
    property alias powerMeter: powerMeter

    width: 585
    height: 110

    Image {
        anchors.fill: parent
        source: "icons/meters.svg"
        sourceSize.width: width
        sourceSize.height: height
    }

    Rectangle {
        id: sMeter
        objectName: "sMeter"
        readonly property real fillRatio: Math.max(0, Math.min(1, field.sMeterValue / 100))
        x: 48
        y: 22
        width: 522 * fillRatio
        height: 11
        color: "#ae487906"

        MouseArea {
            id: sMeterHover
            x: 0
            y: -20
            width: 522
            height: 33
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        // The tool tip is made only while it can be seen.
        Loader {
            active: sMeterHover.containsMouse
            sourceComponent: TTip {
                parent: sMeterHover
                text: qsTr("S meter")
                visible: true
            }
        }
    }

    Rectangle {
        id: swrMeter
        objectName: "swrMeter"
        readonly property real fillRatio: Math.max(0, Math.min(1, (field.swrValue - 1.0) / 2.5))
        x: 48
        y: 58
        width: 522 * fillRatio
        height: 11
        color: "#aeca3818"

        MouseArea {
            id: swrHover
            x: 0
            y: -20
            width: 522
            height: 33
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        // The tool tip is made only while it can be seen.
        Loader {
            active: swrHover.containsMouse
            sourceComponent: TTip {
                parent: swrHover
                text: qsTr("swr meter")
                visible: true
            }
        }
    }

    SeparatedBar {
        id: powerMeter
        objectName: "powerMeter"
        x: 48
        y: 94
        width: 522
        height: 11
        value: field.powerValue
    }
}
