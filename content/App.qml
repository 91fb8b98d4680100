import QtQuick
import QtQuick.Window
import BackendInterface

Window {
    id: mainWindow
    width: 800
    height: 600
    visible: true
    title: qsTr("DezavUzavazIzirer")
    color: "#1e1e1e"

    RadioInterface {
        id: fromGui
        objectName: "fromGui"
    }

    RadioInterface {
        id: toGui
        objectName: "toGui"
    }

    RemoteConfigModel {
        objectName: "RemoteModel"
    }

    LanguageModel {
        id: lanModel
        objectName: "lanModel"
    }

    Text {
        anchors.centerIn: parent
        color: "#e0e0e0"
        font.family: "FreeSans"
        font.pixelSize: 24
        text: qsTr("Remote radio") + " — " + Config.address
    }
}
