import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Combo box as wide as the widest of its texts, in the colours of the theme and as tall as
// every other field.
ComboBox {
    id: control

    property real widestText: 0

    function measure() {
        let widest = 0
        for (let i = 0; i < control.count; ++i) {
            metrics.text = control.textAt(i)
            widest = Math.max(widest, metrics.advanceWidth)
        }
        control.widestText = widest
    }

    implicitWidth: widestText + leftPadding + rightPadding + 30
    implicitHeight: Constants.fieldHeight
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    textRole: "txt"
    valueRole: "value"
    // The list that drops down and its lines take the same colours.
    palette.base: ThemeManager.current.btnNormal.background
    palette.text: ThemeManager.current.btnNormal.text
    palette.window: ThemeManager.current.btnNormal.background
    palette.windowText: ThemeManager.current.btnNormal.text
    palette.button: ThemeManager.current.btnNormal.background
    palette.buttonText: ThemeManager.current.btnNormal.text
    palette.light: ThemeManager.current.btnNormal.background
    palette.midlight: ThemeManager.current.btnPressed.background
    palette.mid: ThemeManager.current.btnPressed.background
    palette.dark: ThemeManager.current.btnNormal.border
    palette.highlight: ThemeManager.current.btnPressed.background
    palette.highlightedText: ThemeManager.current.btnPressed.text

    onCountChanged: measure()
    onModelChanged: measure()
    Component.onCompleted: measure()

    TextMetrics {
        id: metrics
        font: control.font
    }

    contentItem: Text {
        leftPadding: 6
        rightPadding: control.indicator.width + 8
        text: control.displayText
        font: control.font
        color: ThemeManager.current.btnNormal.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: Text {
        x: control.width - width - 8
        y: (control.height - height) / 2
        text: "\u25BE"
        color: ThemeManager.current.btnNormal.text
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
    }

    background: Rectangle {
        color: control.down ? ThemeManager.current.btnPressed.background : ThemeManager.current.btnNormal.background
        border.color: control.activeFocus ? ThemeManager.current.btnPressed.border : ThemeManager.current.btnNormal.border
        radius: 3
    }

    // The entries of the list that drops down, the one under the pointer or the keys in the
    // theme's pressed colours, the current one in bold. (The style's own entries take their
    // background from the window, not from the box: white in the list's white text.)
    delegate: ItemDelegate {
        id: entry

        required property int index

        width: ListView.view ? ListView.view.width : control.width
        height: Constants.fieldHeight
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled

        contentItem: Text {
            objectName: "entryText"
            leftPadding: 6
            text: control.textAt(entry.index)
            font.family: control.font.family
            font.pixelSize: control.font.pixelSize
            font.bold: control.currentIndex === entry.index
            color: entry.highlighted ? ThemeManager.current.btnPressed.text : ThemeManager.current.btnNormal.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        background: Rectangle {
            color: entry.highlighted ? ThemeManager.current.btnPressed.background
                                     : ThemeManager.current.btnNormal.background
        }
    }
}
