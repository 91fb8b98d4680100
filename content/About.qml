import QtQuick
import BackendInterface

// What the program is and which version runs, in a plain window of its own.
Window {
    id: about

    objectName: "aboutWindow"
    title: qsTr("About")
    width: 500
    height: 300
    minimumWidth: 500
    minimumHeight: 300
    color: ThemeManager.current.color2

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
