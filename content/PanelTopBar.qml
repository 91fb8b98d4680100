import QtQuick
import BackendInterface

// The panel's title bar: power at the left, the window's buttons at the right; dragging it
// moves the window.
Rectangle {
    id: bar

    readonly property alias powerButton: powerButton
    readonly property alias closeButton: closeButton
    readonly property alias aboutButton: aboutButton
    readonly property alias settingsButton: settingsButton
    readonly property alias profileButton: profileButton
    readonly property alias logButton: logButton
    readonly property alias remoteSettingsButton: remoteSettingsButton

    signal close()
    signal openSettings()
    signal openAbout()
    signal saveLogsRequested()
    signal openRemoteSettings()

    objectName: "topBar"
    height: 30
    color: ThemeManager.current.headerColor

    MouseArea {
        anchors.fill: parent
        onPressed: bar.Window.window ? bar.Window.window.startSystemMove() : undefined
    }

    ActionButton {
        id: powerButton
        objectName: "powerButton"
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        source: "icons/pwr_off.svg"
        toolTipText: qsTr("Tranceiver power on/off")
    }

    Text {
        objectName: "titleText"
        anchors.left: powerButton.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "ZarerOruviv"
        color: ThemeManager.current.headerTextColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        font.bold: true
    }

    Row {
        anchors.right: closeButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        ActionButton {
            id: remoteSettingsButton
            objectName: "remoteSettingsButton"
            source: "icons/remote_settings.svg"
            toolTipText: qsTr("Change remote settings")
            onClicked: bar.openRemoteSettings()
        }
        ActionButton {
            id: logButton
            objectName: "logButton"
            source: "icons/get_log3.svg"
            toolTipText: qsTr("Load remote log file")
            onClicked: bar.saveLogsRequested()
        }
        // Operator profiles are not offered: the button stays out of sight.
        ActionButton {
            id: profileButton
            objectName: "profileButton"
            source: "icons/profile.png"
            visible: false
        }
        ActionButton {
            id: settingsButton
            objectName: "settingsButton"
            source: "icons/settings.png"
            toolTipText: qsTr("Settings button")
            onClicked: bar.openSettings()
        }
        ActionButton {
            id: aboutButton
            objectName: "aboutButton"
            source: "icons/info.png"
            toolTipText: qsTr("About")
            onClicked: bar.openAbout()
        }
    }

    ActionButton {
        id: closeButton
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        source: "icons/close.svg"
        onClicked: bar.close()
    }
}
