import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Level slider of the panel's tool bar, drawn in its own colour.
Slider {
    id: slider
    property color tint: "#487906"
    property string toolTipText: ""
    width: 90
    height: 22
    from: 0
    to: 100
    stepSize: 1
    value: 60
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 5
        radius: 2
        color: ThemeManager.current.btnNormal.background
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: slider.tint
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 12
        height: 12
        radius: 6
        color: slider.pressed ? ThemeManager.current.btnPressed.text : ThemeManager.current.btnNormal.text
        border.color: slider.tint
        border.width: 2
    }
    // The tool tip is made only while it can be seen.
    Loader {
        active: slider.hovered && slider.toolTipText !== ""
        sourceComponent: TTip {
            parent: slider
            text: slider.toolTipText
            visible: true
        }
    }
}
