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

    Component {
        id: narrowWindowComponent
        TavroWindow {
            property alias button: button
            width: 200
            height: 120
            content: Item {
                implicitWidth: 200
                implicitHeight: 90
                ActionButton {
                    id: button
                    objectName: "tipped"
                    x: 160
                    y: 50
                    source: "icons/info.png"
                }
            }
        }
    }

    // A tool tip never reaches past its window: a long text wraps inside it.
    function test_toolTipFitsItsWindow_data() {
        return [
            { tag: "long Russian text", text: "Выбор звуковой карты удалённого блока, через которую идёт звук трансивера" },
            { tag: "one long word", text: "Антенносогласующееустройствоавтоматическое" },
            { tag: "short text", text: "OK" }
        ]
    }

    function test_toolTipFitsItsWindow(row) {
        const window = createTemporaryObject(narrowWindowComponent, testCase)
        window.button.toolTipText = row.text
        window.show()
        tryVerify(() => window.visible)
        mouseMove(window.button, 5, 5)
        let tip = null
        tryVerify(() => (tip = findChild(window.button, "toolTip")) !== null && tip.opened, 3000)
        const box = tip.contentItem.mapToItem(window.contentItem, 0, 0)
        const left = tip.background.mapToItem(window.contentItem, 0, 0).x
        verify(left >= 0, "left edge " + left)
        verify(left + tip.background.width <= window.width, "right edge " + (left + tip.background.width))
        verify(tip.contentItem.contentWidth <= tip.contentItem.width + 1, "the text stays inside the tip")
        verify(box.y >= 0 && box.y + tip.contentItem.height <= window.height)
        if (row.text === "OK")
            compare(tip.contentItem.lineCount, 1)
        else
            verify(tip.contentItem.lineCount > 1, "wrapped into " + tip.contentItem.lineCount + " lines")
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
