import QtQuick
import BackendInterface

// The remote box's own configuration in a window of its own.
TavroWindow {
    id: window

    required property RemoteConfigModel model
    // While the box is away its settings show what it reported last and cannot be changed: a
    // change would reach nobody.
    property bool boxReachable: true

    objectName: "remoteSettingsWindow"
    title: qsTr("Remote config title")
    width: remoteConfig.implicitWidth
    height: remoteConfig.implicitHeight + headerHeight
    content: RemoteConfig {
        id: remoteConfig
        rmodel: window.model
        enabled: window.boxReachable
    }
    header: HeaderText {
        objectName: "remoteSettingsHeader"
        text: window.boxReachable ? qsTr("Remote config title")
                                  : qsTr("Remote config title") + " \u2014 " + qsTr("the box is not connected")
    }
}
