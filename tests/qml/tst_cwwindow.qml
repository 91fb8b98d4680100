import QtQuick
import QtTest
import BackendInterface
import content

// The CW window opened from the panel: typing, the memories, the speed, Escape, and when it
// shows at all.
TestCase {
    id: testCase
    name: "CWWindow"
    when: windowShown

    property var app: null
    // The window is made the first time it is asked for.
    readonly property var cw: app ? app.cwWindow : null
    readonly property var input: cw ? cw.form.input : null
    property var model: null
    property int tasks: 0
    property real clock: 0

    Component {
        id: appComponent
        App {}
    }

    function countTask() {
        tasks += 1
    }

    function init() {
        verify(panelLanguage.use("en"))
        Config.cwxWPM = 20
        Config.cwxF1 = "cq test"
        Config.cwxF4 = "tu 73"
        Config.cwxF5 = "5nn"
        Config.cwxF8 = "agn?"
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        tryVerify(() => app.visible)
        model = app.cwModel
        model.sendTask.connect(countTask)
        tasks = 0
        clock = 0
    }

    function cwShown() {
        return cw !== null && cw.visible
    }

    function cleanup() {
        if (model)
            model.sendTask.disconnect(countTask)
        panelLanguage.use("en")
        ThemeManager.setCurrent("default")
    }

    function inCwMode() {
        app.reports.connectOn()
        // As the assembly joins the model to the link.
        model.handleConnectOn()
        app.reports.turnOn()
        app.reports.modulation(RadioInterface.CW)
    }

    function openAndFocus() {
        inCwMode()
        mouseClick(app.panel.cwButton)
        tryCompare(testCase, "tasks", 1) // the speed, sent again on showing
        input.now = () => clock
        cw.requestActivate()
        tryVerify(() => cw.active)
        input.forceActiveFocus()
        tryVerify(() => input.activeFocus)
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    function shown() {
        let text = ""
        for (let row = 0; row < model.rowCount(); ++row)
            text += String(model.data(model.index(row, 0), 256))
        return text
    }

    function test_cwButtonOpensItInAnyMode() {
        compare(cw, null, "not even made before it is asked for")
        app.reports.connectOn()
        model.handleConnectOn()
        app.reports.turnOn()
        app.reports.modulation(RadioInterface.USB)
        mouseClick(app.panel.cwButton)
        tryVerify(() => cwShown())
        compare(cw.width, 600)
        compare(cw.height, 300)
        compare(cw.minimumWidth, 550)
        compare(cw.minimumHeight, 250)
        // Outside CW it sends nothing, and says so.
        compare(cw.form.notice.text, "The radio is not in CW mode: nothing is sent.")
        tryCompare(testCase, "tasks", 1) // the speed, sent again on showing
        input.forceActiveFocus()
        tasks = 0
        type("ab")
        keyClick(Qt.Key_F1)
        compare(tasks, 0)
        compare(shown(), "")
        // In CW it sends.
        app.reports.modulation(RadioInterface.CW)
        verify(!cw.form.notice.visible)
        type("ab")
        compare(shown(), "AB")
        // The button shows and hides it.
        mouseClick(app.panel.cwButton)
        tryVerify(() => !cwShown())
        mouseClick(app.panel.cwButton)
        tryVerify(() => cwShown())
        // Leaving CW closes it.
        app.reports.modulation(RadioInterface.LSB)
        tryVerify(() => !cwShown())
    }

    // Text that never reached the box shows as such, and the window says why.
    function test_textWithoutTheLinkShowsUnsent() {
        openAndFocus()
        model.handleConnectOff()
        compare(cw.form.notice.text, "No link to the remote box: what is typed is not sent.")
        tasks = 0
        type("abc")
        compare(tasks, 0)
        compare(shown(), "ABC")
        waitForRendering(input.grid)
        for (let i = 0; i < 3; ++i) {
            verify(input.grid.itemAtIndex(i).font.strikeout)
            compare(input.grid.itemAtIndex(i).color, Qt.color("#7f93c0"))
        }
        model.handleConnectOn()
        verify(!cw.form.notice.visible)
        type("d")
        compare(tasks, 1)
        waitForRendering(input.grid)
        verify(!input.grid.itemAtIndex(3).font.strikeout)
    }

    // F1 after a typed call: the call and the message stay two words.
    function test_memoryAfterTypedText() {
        openAndFocus()
        type("r2abc")
        keyClick(Qt.Key_F1)
        compare(shown(), "R2ABC CQ TEST")
        keyClick(Qt.Key_F4)
        compare(shown(), "R2ABC CQ TEST TU 73")
    }

    // The speed box takes only speeds the settings keep.
    function test_speedBoxStaysInItsRange() {
        openAndFocus()
        const box = cw.form.wpmBox
        compare(box.from, 1)
        compare(box.to, 300)
        box.forceActiveFocus()
        box.contentItem.selectAll()
        tasks = 0
        type("999")
        keyClick(Qt.Key_Return)
        verify(Config.cwxWPM <= 300, Config.cwxWPM)
        compare(box.value, Config.cwxWPM)
        verify(tasks <= 1, tasks)
        box.value = 300
        keyClick(Qt.Key_Up)
        compare(box.value, 300)
    }

    function test_openedByName() {
        verify(app.openWindow("cw"))
        tryVerify(() => cwShown())
        verify(!app.openWindow("no such window"))
    }

    function test_showingSendsTheSpeedAgain() {
        inCwMode()
        mouseClick(app.panel.cwButton)
        tryCompare(testCase, "tasks", 1)
        mouseClick(app.panel.cwButton)
        tryVerify(() => !cwShown())
        mouseClick(app.panel.cwButton)
        tryCompare(testCase, "tasks", 2)
        compare(Config.cwxWPM, 20)
    }

    function test_speedBoxWritesTheSettings() {
        openAndFocus()
        const box = cw.form.wpmBox
        compare(box.value, 20)
        box.forceActiveFocus()
        keyClick(Qt.Key_Up)
        compare(Config.cwxWPM, 21)
        box.contentItem.selectAll()
        type("35")
        keyClick(Qt.Key_Return)
        compare(Config.cwxWPM, 35)
        // And it shows a speed stored elsewhere (a keyer program, the box).
        Config.cwxWPM = 28
        compare(box.value, 28)
    }

    function test_typedTextGoesToTheModelInCapitals() {
        openAndFocus()
        verify(input.showsPlaceholder)
        type("cq de r2")
        compare(shown(), "CQ DE R2")
        compare(tasks, 1 + 8) // the speed on showing, then one text per key
        verify(!input.showsPlaceholder)
        // Keys without text send nothing.
        keyClick(Qt.Key_Shift)
        keyClick(Qt.Key_Left)
        compare(tasks, 9)
    }

    function test_memories_data() {
        return [
            { tag: "F1", key: Qt.Key_F1, text: "CQ TEST" },
            { tag: "F4", key: Qt.Key_F4, text: "TU 73" },
            { tag: "F5", key: Qt.Key_F5, text: "5NN" },
            { tag: "F8", key: Qt.Key_F8, text: "AGN?" }
        ]
    }

    function test_memories(row) {
        openAndFocus()
        keyClick(row.key)
        compare(shown(), row.text)
    }

    function test_memoryFieldsFollowTheSettings() {
        openAndFocus()
        const f1 = findChild(cw.form, "f1Field")
        compare(f1.text, "cq test")
        compare(findChild(cw.form, "f8Field").text, "agn?")
        f1.forceActiveFocus()
        f1.selectAll()
        type("qrz")
        compare(Config.cwxF1, "cq test") // not while typing
        keyClick(Qt.Key_Return)
        compare(Config.cwxF1, "qrz")
        // Escape goes back to the text area.
        f1.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        verify(input.activeFocus)
        keyClick(Qt.Key_F1)
        compare(shown(), "QRZ")
    }

    function test_escape_data() {
        return [
            { tag: "two within a second clear everything", second: 999, rows: 0, tasks: 1 },
            { tag: "two a second and a half apart clear twice in part", second: 1500, rows: 2, tasks: 2 }
        ]
    }

    function test_escape(row) {
        openAndFocus()
        type("abcd")
        // The box keyed the first two.
        model.addTransmitedChar("A")
        model.addTransmitedChar("B")
        tasks = 0
        clock = 10000
        keyClick(Qt.Key_Escape)
        compare(model.rowCount(), 2)
        compare(tasks, 1) // stop and clear at the box
        clock += row.second
        keyClick(Qt.Key_Escape)
        compare(model.rowCount(), row.rows)
        compare(tasks, row.tasks)
        compare(input.showsPlaceholder, row.rows === 0)
    }

    function test_gridScrollsToTheEnd() {
        openAndFocus()
        for (let i = 0; i < 8; ++i)
            model.addText("cq cq cq de test test test k ")
        const grid = input.grid
        tryVerify(() => grid.contentHeight > grid.height)
        tryVerify(() => grid.atYEnd)
        const bar = findChild(input, "cwScrollBar")
        verify(bar.visible)
        // Each symbol in the colour of its state.
        model.addTransmitedChar("C")
        model.addTransmitedChar("X")
        grid.positionViewAtBeginning()
        waitForRendering(grid)
        compare(grid.itemAtIndex(0).color, Qt.color("#97d201"))
        compare(grid.itemAtIndex(1).color, Qt.color("#ee1010"))
        compare(grid.itemAtIndex(2).color, Qt.color("#cecece"))
        compare(grid.itemAtIndex(0).text, "C")
    }

    function test_fieldsInTheThemesColours_data() {
        return [{ tag: "default", theme: "default" }, { tag: "alternate", theme: "alternate" }]
    }

    function test_fieldsInTheThemesColours(row) {
        openAndFocus()
        ThemeManager.setCurrent(row.theme)
        const colours = ThemeManager.current.btnNormal
        for (const name of ["f1Field", "f4Field", "f5Field", "f8Field"]) {
            const field = findChild(cw.form, name)
            compare(field.background.color, colours.background)
            compare(field.color, colours.text)
        }
        compare(cw.form.wpmBox.background.color, colours.background)
        // Once laid out again.
        tryVerify(() => cw.form.wpmBox.height === findChild(cw.form, "f1Field").height)
        // A speed is no amount: no thousands separator.
        cw.form.wpmBox.value = 300
        compare(cw.form.wpmBox.displayText, "300")
    }

    function test_texts_data() {
        return [
            { tag: "English", locale: "en", header: "CW mode window", placeholder: "Input text for send" },
            { tag: "Russian", locale: "ru_RU", header: "Окно режима CW", placeholder: "Введите текст для передачи" }
        ]
    }

    function test_texts(row) {
        verify(panelLanguage.use(row.locale))
        verify(app.openWindow("cw"))
        compare(findChild(cw, "cwHeader").text, row.header)
        compare(cw.title, row.header)
        compare(findChild(input, "cwPlaceholder").text, row.placeholder)
        compare(findChild(input, "cwPlaceholder").color, Qt.color("#7a7a7a"))
    }
}
