import QtQuick
import BackendInterface

// Laid over the panel while there is no link to the remote box: says so, says where the box is
// looked for, and leads to the settings, where the box's address and login are set. Its colours
// keep every text readable whatever shows through the veil.
Rectangle {
    id: overlay

    // The colour of the text, and of the veil as it is drawn over black and over white.
    readonly property color textColor: "#ffb4a3"
    readonly property color hintColor: "#f0f0f0"
    readonly property color veilColor: "#d92e2e2e"
    readonly property alias message: message
    readonly property alias hint: hint
    readonly property alias settingsButton: settingsButton

    signal openSettings()

    objectName: "overlay"
    color: veilColor

    // Nothing under the veil can be reached.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 16

        Text {
            id: message
            objectName: "overlayMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Radio is not connected")
            color: overlay.textColor
            font.family: ThemeManager.current.windowFont.family
            font.pixelSize: 2 * ThemeManager.current.headerFontSize
            font.bold: true
        }

        Text {
            id: hint
            objectName: "overlayHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Config.address === ""
                  ? qsTr("No remote box address is set: enter the address and login in the settings.")
                  : qsTr("Looking for the remote box at %1, port %2. Its address and login are in the settings.")
                    .arg(Config.address).arg(Config.tcpPort)
            color: overlay.hintColor
            font.family: ThemeManager.current.windowFont.family
            font.pixelSize: ThemeManager.current.windowFontSize
        }

        AnyButton {
            id: settingsButton
            objectName: "overlaySettingsButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(140, contentItem.implicitWidth + 30)
            text: qsTr("Open settings")
            onClicked: overlay.openSettings()
        }
    }
}
