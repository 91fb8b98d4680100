import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Tool tip of the panel: waits a moment before it shows and goes away on its own.
ToolTip {
    id: tip


    objectName: "toolTip"
    delay: Constants.toolTipDelay
    timeout: Constants.toolTipTimeout
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: 13
    padding: 6

    contentItem: Text {
        text: tip.text
        font: tip.font
        color: "#e8e8e8"
        textFormat: Text.PlainText
    }

    background: Rectangle {
        color: "#ee2b2b2b"
        border.color: "#8a8a8a"
        radius: 3
    }
}
