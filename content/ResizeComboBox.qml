import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// Combo box as wide as the widest of its texts.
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
    font.family: ThemeManager.current.windowFont.family
    font.pixelSize: ThemeManager.current.windowFontSize
    textRole: "txt"
    valueRole: "value"

    onCountChanged: measure()
    onModelChanged: measure()
    Component.onCompleted: measure()

    TextMetrics {
        id: metrics
        font: control.font
    }

    indicator: Image {
        x: control.width - width - 8
        y: (control.height - height) / 2
        width: 12
        height: 8
        sourceSize.width: 24
        sourceSize.height: 16
        source: "icons/combobox_arrow.svg"
    }

    background: Rectangle {
        implicitHeight: 28
        color: control.down ? "#d8d8d8" : "#ececec"
        border.color: ThemeManager.current.borderColor
        radius: 3
    }
}
