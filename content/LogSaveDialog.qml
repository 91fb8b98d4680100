import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import BackendInterface

// Asks where the remote box's log archive is to be stored: a folder, shown with its folders and
// log files, and a file name. Enter in the name, or Save, chooses the file; a name without a
// suffix gets ".log".
TavroWindow {
    id: dialog

    // Starts in the working directory, beside the program's own log.
    property alias folder: files.folder
    readonly property string defaultSuffix: "log"
    readonly property string nameFilter: "*.log"

    // The file chosen, as a file URL.
    signal fileChosen(string file)
    signal rejected()

    function open() {
        show()
        raise()
        requestActivate()
        nameField.forceActiveFocus()
    }

    // The file URL for a name typed in the current folder.
    function fileFor(name) {
        const withSuffix = name.indexOf(".") > 0 ? name : name + "." + defaultSuffix
        return String(files.folder).replace(/\/$/, "") + "/" + encodeURIComponent(withSuffix)
    }

    // The folder shown, as a path; the list's status only marks when to read it again.
    function folderPath(status) {
        return decodeURIComponent(String(files.folder).replace(/^file:\/\//, ""))
    }

    function accept() {
        const name = nameField.text.trim()
        if (name === "" || name.indexOf("/") >= 0)
            return
        chosen = true
        close()
        fileChosen(fileFor(name))
    }

    property bool chosen: false

    objectName: "logSaveDialog"
    title: qsTr("Load remote log file")
    modality: Qt.ApplicationModal
    width: 520
    height: 420
    onClosing: if (!chosen) rejected()

    header: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: dialog.title
        color: ThemeManager.current.headerTextColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.headerFontSize
        font.bold: true
    }

    component Label: Text {
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        verticalAlignment: Text.AlignVCenter
    }

    content: Item {
        anchors.fill: parent
        implicitWidth: 360
        implicitHeight: 260

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8

            RowLayout {
                spacing: 8
                AnyButton {
                    objectName: "upButton"
                    text: ".."
                    Layout.preferredWidth: 2 * Constants.fieldHeight
                    Layout.preferredHeight: Constants.fieldHeight
                    enabled: String(files.parentFolder) !== ""
                    onClicked: files.folder = files.parentFolder
                }
                Label {
                    objectName: "folderText"
                    Layout.fillWidth: true
                    // Read again whenever the list is (re)loaded: the starting folder is not announced.
                    text: dialog.folderPath(files.status)
                    elide: Text.ElideMiddle
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: ThemeManager.current.btnNormal.background
                border.color: ThemeManager.current.btnNormal.border
                radius: 3

                ListView {
                    id: list
                    objectName: "fileList"
                    anchors.fill: parent
                    anchors.margins: 2
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    model: FolderListModel {
                        id: files
                        nameFilters: [dialog.nameFilter]
                        showDirsFirst: true
                        showDotAndDotDot: false
                        sortCaseSensitive: false
                    }
                    delegate: Rectangle {
                        required property string fileName
                        required property url fileUrl
                        required property bool fileIsDir

                        width: ListView.view.width
                        height: Constants.fieldHeight
                        color: mouse.containsMouse ? ThemeManager.current.btnPressed.background : "transparent"

                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            text: fileIsDir ? fileName + "/" : fileName
                            color: ThemeManager.current.btnNormal.text
                            font.family: ThemeManager.current.windowFont.family
                            font.pixelSize: ThemeManager.current.windowFontSize
                            font.bold: fileIsDir
                        }
                        MouseArea {
                            id: mouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: {
                                if (fileIsDir)
                                    files.folder = fileUrl
                                else
                                    nameField.text = fileName
                            }
                            onDoubleClicked: if (!fileIsDir) dialog.accept()
                        }
                    }
                }
            }

            RowLayout {
                spacing: 8
                Label {
                    text: qsTr("File name")
                }
                ThemedTextField {
                    id: nameField
                    objectName: "fileNameField"
                    Layout.fillWidth: true
                    onAccepted: dialog.accept()
                    Keys.onEscapePressed: dialog.close()
                }
            }

            RowLayout {
                spacing: 8
                Label {
                    objectName: "filterText"
                    Layout.fillWidth: true
                    text: qsTr("Log files") + " (" + dialog.nameFilter + ")"
                }
                AnyButton {
                    objectName: "saveButton"
                    text: qsTr("Save")
                    Layout.preferredWidth: Math.max(90, contentItem.implicitWidth + 24)
                    enabled: nameField.text.trim() !== ""
                    onClicked: dialog.accept()
                }
                AnyButton {
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    Layout.preferredWidth: Math.max(90, contentItem.implicitWidth + 24)
                    onClicked: dialog.close()
                }
            }
        }
    }
}
