import QtQuick
import QtQuick.Controls.Basic
import BackendInterface

// The CW text area: every key typed here goes to the model, which sends it and shows each
// character in the colour of its state. F1, F4, F5 and F8 send the memories; Escape stops the
// box and drops what it has not keyed yet, a second Escape within a second clears everything.
FocusScope {
    id: area

    property CWModel model
    // Outside CW the keys send nothing (and show nothing).
    property bool sending: true
    // Two Escapes closer than this clear the whole text.
    property int doubleEscapeMs: 1000
    // The time of a key press in milliseconds; tests give their own clock.
    property var now: () => Date.now()
    property real lastEscape: -Infinity
    readonly property int cellSize: 20
    readonly property alias grid: grid
    readonly property bool showsPlaceholder: placeholder.visible

    function sendMemory(key) {
        const memories = {}
        memories[Qt.Key_F1] = Config.cwxF1
        memories[Qt.Key_F4] = Config.cwxF4
        memories[Qt.Key_F5] = Config.cwxF5
        memories[Qt.Key_F8] = Config.cwxF8
        if (!(key in memories))
            return false
        model.addMessage(memories[key])
        return true
    }

    function clearOnEscape() {
        const pressed = now()
        model.clean(pressed - lastEscape < doubleEscapeMs)
        lastEscape = pressed
    }

    activeFocusOnTab: true

    Keys.onPressed: (event) => {
        if (!model)
            return
        if (event.key === Qt.Key_Escape) {
            clearOnEscape()
        } else if (!sending) {
            return
        } else if (!sendMemory(event.key)) {
            if (event.text === "")
                return
            model.addText(event.text)
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        border.color: "white"
        border.width: 2
    }

    GridView {
        id: grid
        objectName: "cwGrid"
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        model: area.model
        cellWidth: area.cellSize
        cellHeight: area.cellSize
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "cwScrollBar"
            policy: ScrollBar.AlwaysOn
        }

        delegate: Text {
            required property var txt
            required property string col
            required property int status

            width: area.cellSize
            height: area.cellSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: String(txt)
            color: col
            font.family: mono.name
            font.pixelSize: area.cellSize
            // Never reached the box.
            font.strikeout: status === CWModel.Unsent
        }
    }

    Text {
        id: placeholder
        objectName: "cwPlaceholder"
        anchors.fill: parent
        anchors.margins: 8
        text: qsTr("Input text to send")
        color: "#7a7a7a"
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        visible: true
    }

    FontLoader {
        id: mono
        source: "fonts/Inconsolata.ttf"
    }

    MouseArea {
        anchors.fill: parent
        anchors.rightMargin: 14 // the scroll bar stays usable
        onPressed: (mouse) => {
            area.forceActiveFocus()
            mouse.accepted = false
        }
    }

    Connections {
        target: area.model
        function onNewText() {
            grid.positionViewAtEnd()
        }
        function onLayoutChanged() {
            placeholder.visible = area.model.rowCount() === 0
        }
    }
}
