pragma Singleton
import QtQuick

// Values shared by the whole panel.
QtObject {
    readonly property int toolTipDelay: 1000
    readonly property int toolTipTimeout: 30000
    readonly property string version: "1.0.1"
}
