import QtQuick
import BackendInterface

// A group of controls on the panel under a title. Its controls sit with the same gap to the
// left, right and bottom borders (see evenPadding), below the title.
Rectangle {
    id: box
    property string title: ""
    readonly property real titleBottom: titleText.y + titleText.height
    color: Qt.tint(ThemeManager.current.color2, "#1effffff")
    border.color: ThemeManager.current.borderColor
    border.width: 1
    radius: 6

    Text {
        id: titleText
        objectName: "boxTitle"
        x: 8
        y: 3
        text: box.title
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        font.bold: true
    }
}
