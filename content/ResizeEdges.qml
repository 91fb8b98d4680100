import QtQuick

// The edges and corners of a frameless window, 5 pixels wide, that resize it by the window
// system's own resize operation.
Repeater {
    id: edges

    required property Window window
    // Whether the window can be resized at all.
    property bool active: true
    readonly property int edge: 5
    readonly property var all: [
        { edges: Qt.LeftEdge, x: 0, y: 1, w: 0, h: 1, cursor: Qt.SizeHorCursor },
        { edges: Qt.RightEdge, x: 2, y: 1, w: 0, h: 1, cursor: Qt.SizeHorCursor },
        { edges: Qt.TopEdge, x: 1, y: 0, w: 1, h: 0, cursor: Qt.SizeVerCursor },
        { edges: Qt.BottomEdge, x: 1, y: 2, w: 1, h: 0, cursor: Qt.SizeVerCursor },
        { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: 0, h: 0, cursor: Qt.SizeFDiagCursor },
        { edges: Qt.RightEdge | Qt.BottomEdge, x: 2, y: 2, w: 0, h: 0, cursor: Qt.SizeFDiagCursor },
        { edges: Qt.RightEdge | Qt.TopEdge, x: 2, y: 0, w: 0, h: 0, cursor: Qt.SizeBDiagCursor },
        { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: 2, w: 0, h: 0, cursor: Qt.SizeBDiagCursor }
    ]

    objectName: "resizeEdges"
    model: active ? all : []

    MouseArea {
        required property var modelData
        // Column/row 0 is the left/top edge, 1 the span between the corners, 2 the far edge.
        x: modelData.x === 0 ? 0 : (modelData.x === 1 ? edges.edge : edges.window.width - edges.edge)
        y: modelData.y === 0 ? 0 : (modelData.y === 1 ? edges.edge : edges.window.height - edges.edge)
        width: modelData.w === 1 ? edges.window.width - 2 * edges.edge : edges.edge
        height: modelData.h === 1 ? edges.window.height - 2 * edges.edge : edges.edge
        cursorShape: modelData.cursor
        onPressed: edges.window.startSystemResize(modelData.edges)
    }
}
