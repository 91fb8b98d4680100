pragma Singleton
import QtQuick
import BackendInterface

// Values shared by the whole panel.
QtObject {
    readonly property int toolTipDelay: 1000
    readonly property int toolTipTimeout: 30000
    // The version the program and its package carry (the build sets it).
    readonly property string version: Qt.application.version
    // Height of every input field and list line, from the theme's window text.
    readonly property int fieldHeight: Math.round(ThemeManager.current.windowFontSize * 1.75) + 2
}
