import QtQuick
import QtTest
import content

TestCase {
    id: testCase
    name: "TavroWindow"
    when: windowShown

    Component {
        id: windowComponent
        TavroWindow {
            width: 300
            height: 200
            header: Text { objectName: "headerText"; text: "Header" }
            content: Item { objectName: "body"; implicitWidth: 240; implicitHeight: 150 }
        }
    }

    function test_layoutAndLimits() {
        const window = createTemporaryObject(windowComponent, testCase)
        window.show()
        tryVerify(() => window.visible)
        compare(window.minimumHeight, 150 + 30)
        compare(window.minimumWidth, 240)
        const body = findChild(window.contentItem, "body")
        compare(body.mapToItem(window.contentItem, 0, 0).y, 30, "the content starts below the header")
        const header = findChild(window.contentItem, "headerText")
        verify(header.mapToItem(window.contentItem, 0, 0).y < 30, "the header text sits in the header")
    }

    function test_closeButtonCloses() {
        const window = createTemporaryObject(windowComponent, testCase)
        window.show()
        tryVerify(() => window.visible)
        mouseClick(findChild(window.contentItem, "closeButton"))
        tryVerify(() => !window.visible)
    }

    function test_resizeEdgesFollowResizable() {
        const window = createTemporaryObject(windowComponent, testCase)
        window.show()
        const edges = () => findChild(window.contentItem, "resizeEdges").count
        compare(edges(), 8)
        window.resizable = false
        compare(edges(), 0)
    }
}
