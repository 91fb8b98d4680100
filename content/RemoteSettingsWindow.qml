import QtQuick
import BackendInterface

// The remote box's own configuration in a window of its own.
TavroWindow {
    id: window

    required property RemoteConfigModel model

    objectName: "remoteSettingsWindow"
    title: qsTr("Remote config title")
    width: remoteConfig.implicitWidth
    height: remoteConfig.implicitHeight + headerHeight
    header: HeaderText {
        objectName: "remoteSettingsHeader"
        text: qsTr("Remote config title")
    }
    content: RemoteConfig {
        id: remoteConfig
        rmodel: window.model
    }
}
