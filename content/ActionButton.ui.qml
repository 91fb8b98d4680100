import QtQuick
import BackendInterface

// Small image button of the top bar: shows the theme's pressed colours while held down.
Item {
    id: control

    property alias source: icon.source
    property string toolTipText: ""
    readonly property bool down: mouse.pressed
    readonly property bool hovered: mouse.containsMouse

    signal clicked()

    width: 25
    height: 25
    opacity: enabled ? 1.0 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: control.down ? ThemeManager.current.btnPressed.background
                            : (control.hovered ? "#26ffffff" : "transparent")
        border.color: control.down ? ThemeManager.current.btnPressed.border : "transparent"
    }

    Image {
        id: icon
        anchors.fill: parent
        anchors.margins: 2
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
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
