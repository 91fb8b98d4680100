import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import BackendInterface

// Asks where the remote box's log archive (a tar archive) is to be stored: a folder, shown with
// its folders and archives, and a file name. Enter in the name, or Save, chooses the file; a name
// without a suffix gets ".tar". A name may be a path ("logs/box", "/tmp/box", "~/box"); a folder's
// name goes to that folder. A file that is there already is replaced only when the operator says
// so.
TavroWindow {
    id: dialog

    // Starts in the working directory, beside the program's own log.
    property alias folder: files.folder
    readonly property string defaultSuffix: "tar"
    readonly property string nameFilter: "*.tar"
    // Why the name typed leads nowhere; empty when it does.
    property string problem: ""
    // The file that is there already and waits for the operator's word; empty when none does.
    property string replacing: ""
    property string replacingName: ""

    // The file chosen, as a file URL.
    signal fileChosen(string file)
    signal rejected()

    function open() {
        show()
        raise()
        requestActivate()
        nameField.forceActiveFocus()
    }

    // The folder shown, as a path; the list's status only marks when to read it again.
    function folderPath(status) {
        return decodeURIComponent(String(files.folder).replace(/^file:\/\//, ""))
    }

    function choose(url) {
        chosen = true
        close()
        fileChosen(url)
    }

    function accept() {
        const target = SavePath.resolve(files.folder, nameField.text, defaultSuffix)
        problem = ""
        if (target.kind === "folder") {
            files.folder = target.url
            nameField.text = ""
        } else if (target.kind === "noFolder") {
            problem = qsTr("There is no folder %1").arg(target.path)
        } else if (target.kind === "file") {
            if (target.exists && replacing !== target.url) {
                replacing = target.url
                replacingName = target.name
            } else {
                choose(target.url)
            }
        }
    }

    property bool chosen: false

    objectName: "logSaveDialog"
    title: qsTr("Load remote log file")
    modality: Qt.ApplicationModal
    width: Math.max(520, minimumWidth)
    height: 420
    onClosing: if (!chosen) rejected()

    header: Text {
        objectName: "logDialogTitle"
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
                    // Read again with the list: the starting folder is not announced.
                    enabled: files.status === FolderListModel.Ready && dialog.folderPath(files.status) !== "/"
                    onClicked: files.folder = SavePath.resolve(files.folder, "..", "").url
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
                    onTextChanged: {
                        dialog.problem = ""
                        dialog.replacing = ""
                    }
                    Keys.onEscapePressed: {
                        if (dialog.replacing !== "")
                            dialog.replacing = ""
                        else
                            dialog.close()
                    }
                }
            }

            // Why the name leads nowhere.
            Label {
                objectName: "problemText"
                Layout.fillWidth: true
                visible: dialog.problem !== ""
                text: dialog.problem
                wrapMode: Text.Wrap
            }

            // A file of that name is there: replaced only on the operator's word (Enter again
            // or Replace).
            RowLayout {
                objectName: "replaceQuestion"
                spacing: 8
                visible: dialog.replacing !== ""
                Label {
                    objectName: "replaceText"
                    Layout.fillWidth: true
                    text: qsTr("%1 is there already. Replace it?").arg(dialog.replacingName)
                    wrapMode: Text.Wrap
                }
                AnyButton {
                    objectName: "replaceButton"
                    text: qsTr("Replace")
                    Layout.preferredWidth: Math.max(90, contentItem.implicitWidth + 24)
                    onClicked: dialog.choose(dialog.replacing)
                }
            }

            RowLayout {
                spacing: 8
                Label {
                    objectName: "filterText"
                    Layout.fillWidth: true
                    text: qsTr("Log archives") + " (" + dialog.nameFilter + ")"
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
