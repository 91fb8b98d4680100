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
    readonly property int edge: 5

    flags: Qt.FramelessWindowHint | Qt.Window
    color: ThemeManager.current.color2
    minimumHeight: (content ? content.implicitHeight : 0) + headerHeight
    minimumWidth: content ? content.implicitWidth : 0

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

    // Resize edges and corners, handed to the window system.
    Repeater {
        objectName: "resizeEdges"
        model: window.resizable ? [
            { edges: Qt.LeftEdge, x: 0, y: 1, w: 0, h: 1, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, x: 2, y: 1, w: 0, h: 1, cursor: Qt.SizeHorCursor },
            { edges: Qt.TopEdge, x: 1, y: 0, w: 1, h: 0, cursor: Qt.SizeVerCursor },
            { edges: Qt.BottomEdge, x: 1, y: 2, w: 1, h: 0, cursor: Qt.SizeVerCursor },
            { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: 0, h: 0, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: 2, y: 2, w: 0, h: 0, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.TopEdge, x: 2, y: 0, w: 0, h: 0, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: 2, w: 0, h: 0, cursor: Qt.SizeBDiagCursor }
        ] : []

        MouseArea {
            required property var modelData
            // Column/row 0 is the left/top edge, 1 the span between the corners, 2 the far edge.
            x: modelData.x === 0 ? 0 : (modelData.x === 1 ? window.edge : window.width - window.edge)
            y: modelData.y === 0 ? 0 : (modelData.y === 1 ? window.edge : window.height - window.edge)
            width: modelData.w === 1 ? window.width - 2 * window.edge : window.edge
            height: modelData.h === 1 ? window.height - 2 * window.edge : window.edge
            cursorShape: modelData.cursor
            onPressed: window.startSystemResize(modelData.edges)
        }
    }
}
