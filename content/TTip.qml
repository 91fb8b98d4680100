import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Tool tip of the panel: waits a moment before it shows and goes away on its own. It is never
// wider than its window: a long text wraps, so it can be read in a small window too.
ToolTip {
    id: tip

    readonly property real windowWidth: parent && parent.Window.window ? parent.Window.window.width : 0
    readonly property real widest: windowWidth > 0 ? Math.min(windowWidth - 2 * margins, 420) : 420

    objectName: "toolTip"
    delay: Constants.toolTipDelay
    timeout: Constants.toolTipTimeout
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    padding: Math.round(ThemeManager.current.windowFontSize / 3)
    width: Math.min(implicitWidth, widest)
    x: parent ? (parent.width - width) / 2 : 0
    y: -height - 3

    contentItem: Text {
        text: tip.text
        font: tip.font
        color: ThemeManager.current.btnNormal.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: ThemeManager.current.color1
        border.color: ThemeManager.current.headerTextColor
        radius: 3
    }
}
