pragma Singleton
import QtQuick
import BackendInterface

// Values shared by the whole panel.
QtObject {
    readonly property int toolTipDelay: 1000
    readonly property int toolTipTimeout: 30000
    readonly property string version: "1.0.1"
    // Height of every input field and list line, from the theme's window text.
    readonly property int fieldHeight: Math.round(ThemeManager.current.windowFontSize * 1.75) + 2
}
