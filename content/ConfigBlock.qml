import QtQuick
import QtQuick.Layouts
import BackendInterface

// A framed block of the settings window: a title above a grid of labels and fields.
Rectangle {
    id: block

    property alias title: titleText.text
    default property alias fields: grid.data
    readonly property int padding: 10

    implicitWidth: Math.max(grid.implicitWidth, titleText.implicitWidth) + 2 * padding
    implicitHeight: titleText.implicitHeight + grid.implicitHeight + 3 * padding
    color: "transparent"
    border.width: 2
    border.color: ThemeManager.current.borderColor
    radius: 3

    Text {
        id: titleText
        x: block.padding
        y: block.padding
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        font.bold: true
    }

    GridLayout {
        id: grid
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleText.bottom
        anchors.margins: block.padding
        columns: 2
        columnSpacing: 10
        rowSpacing: 6
    }
}
