import QtQuick
import BackendInterface

// What the program is, which version runs, and the panel's keys, in a plain window of its own.
Window {
    id: about

    readonly property alias place: keptPlace

    objectName: "aboutWindow"
    title: qsTr("About")
    // The panel's keys and what they do.
    readonly property var keys: [
        { keys: qsTr("Space (held)"), does: qsTr("transmit") },
        { keys: qsTr("0-9 . , Enter"), does: qsTr("type a frequency in kHz, or in MHz with a point (14074 or 14.074); Escape drops it") },
        { keys: qsTr("Up / Down"), does: qsTr("tune by the step") },
        { keys: qsTr("Page Up / Page Down"), does: qsTr("tune by ten steps") },
        { keys: qsTr("Tab"), does: qsTr("VFO A or VFO B for the keys above") },
        { keys: qsTr("B / Shift+B"), does: qsTr("band up / down") },
        { keys: qsTr("M / Shift+M"), does: qsTr("next / previous mode") },
        { keys: qsTr("A"), does: qsTr("swap VFO A and VFO B") },
        { keys: qsTr("S"), does: qsTr("split on / off") },
        { keys: qsTr("F1 F4 F5 F8, Escape"), does: qsTr("in the CW window: send a memory, stop (twice: clear)") }
    ]

    width: 560
    height: Math.max(480, contentHeight)
    minimumWidth: 500
    minimumHeight: Math.max(300, contentHeight)
    readonly property real contentHeight: keysGrid.y + keysGrid.height + authors.height + 30

    // Never smaller than what it shows, also when another language takes more room.
    onMinimumHeightChanged: if (visible && height < minimumHeight) height = minimumHeight
    color: ThemeManager.current.color2

    KeptPlace {
        id: keptPlace
        target: about
        name: "about"
    }

    Image {
        id: icon
        x: 10
        y: 10
        width: 50
        height: 50
        sourceSize: Qt.size(50, 50)
        source: "icons/app.png"
    }

    Text {
        objectName: "versionText"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        text: qsTr("Client Version: ") + Constants.version
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: 14
    }

    Text {
        id: name
        objectName: "nameText"
        anchors.horizontalCenter: parent.horizontalCenter
        y: icon.y + icon.height + 6
        text: qsTr("ZarerOruviv")
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: 40
    }

    Text {
        id: purpose
        objectName: "purposeText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        anchors.top: name.bottom
        anchors.topMargin: 10
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: qsTr("Programm for remote control radio transceivers")
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: 24
    }

    Text {
        id: keysTitle
        objectName: "keysTitle"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.top: purpose.bottom
        anchors.topMargin: 14
        text: qsTr("Keys of the panel")
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: 15
        font.bold: true
    }

    Grid {
        id: keysGrid
        objectName: "keysGrid"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.top: keysTitle.bottom
        anchors.topMargin: 6
        columns: 2
        columnSpacing: 14
        rowSpacing: 3

        Repeater {
            model: about.keys.length * 2
            Text {
                required property int index
                readonly property var entry: about.keys[Math.floor(index / 2)]
                readonly property bool isKey: index % 2 === 0
                objectName: isKey ? "keyName" : "keyUse"
                width: isKey ? 150 : keysGrid.width - 150 - keysGrid.columnSpacing
                text: isKey ? entry.keys : entry.does
                wrapMode: Text.WordWrap
                color: ThemeManager.current.textColor
                font.family: ThemeManager.current.windowFont.family
                font.pixelSize: 13
                font.bold: isKey
            }
        }
    }

    Text {
        id: authors
        objectName: "authorsText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        wrapMode: Text.WordWrap
        textFormat: Text.MarkdownText
        text: qsTr("About authors")
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: 13
    }
}
