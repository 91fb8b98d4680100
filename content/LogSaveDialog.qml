import QtQuick
import QtQuick.Dialogs

// Asks where the remote box's log archive is to be stored.
FileDialog {
    title: qsTr("Load remote log file")
    fileMode: FileDialog.SaveFile
    defaultSuffix: "log"
    nameFilters: ["*.log"]
    modality: Qt.ApplicationModal
}
