import QtQuick
import QtQuick.Layouts
import BackendInterface

// Label of a field in the settings screens, in the theme's window text.
Text {
    color: ThemeManager.current.textColor
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
}
