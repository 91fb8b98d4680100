import QtQuick
import BackendInterface

// The title in the header of a secondary window.
Text {
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    color: ThemeManager.current.headerTextColor
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.headerFontSize
    font.bold: true
}
