import QtQuick

// Output power bar with two scales: the left half shows 0 to 10, the right half 10 to 100, so
// low powers get a wide scale.
Item {
    id: bar

    property real value: 0
    property color color: "#ae009894"
    readonly property real fillRatio: {
        const v = Math.max(0, Math.min(100, bar.value))
        return v <= 10 ? v / 20 : 0.5 + (v - 10) / 180
    }

    Rectangle {
        id: fill
        objectName: "fill"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: bar.width * bar.fillRatio
        color: bar.color
    }
}
