import QtQuick
import BackendInterface

// Frameless secondary window: a 30 pixel header holding `header`, the `content` below it, a
// close button, a move area and, while `resizable`, edges that resize the window.
Window {
    id: window

    property Item header
    property Item content
    property bool resizable: true
    readonly property int headerHeight: 30
    // The name its place is kept under; the panel restores it (place.restore) when it makes it.
    property string placeName: objectName
    readonly property alias place: keptPlace

    flags: Qt.FramelessWindowHint | Qt.Window
    color: ThemeManager.current.color2
    minimumHeight: (content ? content.implicitHeight : 0) + headerHeight
    // Wide enough for its content, and for the header beside the close button.
    minimumWidth: Math.max(content ? content.implicitWidth : 0,
                           header ? header.implicitWidth + headerArea.anchors.leftMargin + headerArea.anchors.rightMargin : 0)

    // Never smaller than its content, also when the content grows (another language).
    // (Only once shown: while it is made, its own size may not be set yet.)
    onMinimumWidthChanged: if (visible && width < minimumWidth) width = minimumWidth
    onMinimumHeightChanged: if (visible && height < minimumHeight) height = minimumHeight
    onHeaderChanged: if (header) header.parent = headerArea
    onContentChanged: if (content) content.parent = contentArea

    Rectangle {
        id: headerBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: window.headerHeight
        color: ThemeManager.current.headerColor

        MouseArea {
            anchors.fill: parent
            onPressed: window.startSystemMove()
        }

        Item {
            id: headerArea
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 30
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
            onClicked: window.close()
        }
    }

    Item {
        id: contentArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: headerBar.bottom
        anchors.bottom: parent.bottom
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: ThemeManager.current.borderColor
        border.width: 1
    }

    KeptPlace {
        id: keptPlace
        target: window
        name: window.placeName
    }

    // Resize edges and corners, handed to the window system.
    ResizeEdges {
        window: window
        active: window.resizable
    }
}
