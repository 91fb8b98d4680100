import QtQuick
import QtTest
import BackendInterface
import content

// Where the box's log archive is stored, chosen in the save dialog as the operator uses it: a
// name or a path typed, then Enter or Save; the folders browsed; a file that is there already
// replaced only when the operator says so.
TestCase {
    id: testCase
    name: "LogDialog"
    when: windowShown

    property var app: null
    property var sent: []
    property var dialog: null
    // The tests' folder: it holds folders and files, but no archive.
    readonly property string testsFolder: String(Qt.resolvedUrl("..")).replace(/\/$/, "")
    readonly property string qmlFolder: testsFolder + "/qml"

    Component {
        id: appComponent
        App {}
    }

    function init() {
        verify(panelLanguage.use("en"))
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        sent = []
        app.requests.saveLogs.connect((file) => sent.push(file))
        tryVerify(() => app.visible)
        app.reports.connectOn()
        app.reports.turnOn()
        mouseClick(app.panel.logButton)
        tryVerify(() => app.logDialog !== null && app.logDialog.visible)
        dialog = app.logDialog
        tryVerify(() => dialog.active)
        tryVerify(() => field("fileNameField").activeFocus)
    }

    function cleanup() {
        if (app && app.logDialog)
            app.logDialog.close()
        panelLanguage.use("en")
    }

    function field(name) {
        const found = findChild(dialog.contentItem, name)
        verify(found, "no " + name)
        return found
    }

    function showFolder(url) {
        dialog.folder = url
        tryCompare(field("folderText"), "text", decodeURIComponent(url.replace(/^file:\/\//, "")))
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    function test_offersArchives() {
        compare(dialog.modality, Qt.ApplicationModal)
        compare(dialog.transientParent, app)
        compare(dialog.width, 520)
        compare(dialog.height, 420)
        compare(field("filterText").text, "Log archives (*.tar)")
        compare(field("saveButton").text, "Save")
        showFolder(qmlFolder)
        // Files, but no archive and no folder: the list shows nothing.
        tryCompare(field("fileList"), "count", 0)
    }

    function test_nameTyped_data() {
        return [
            { tag: "Enter", name: "box-archive", key: Qt.Key_Return, file: "/qml/box-archive.tar" },
            { tag: "Save button", name: "other", button: "saveButton", file: "/qml/other.tar" },
            { tag: "name with its suffix", name: "mine.tar.gz", key: Qt.Key_Enter, file: "/qml/mine.tar.gz" },
            { tag: "blank and hash in the name", name: "box #2", key: Qt.Key_Return, file: "/qml/box%20%232.tar" },
            { tag: "path below the folder", name: "../screens/box", key: Qt.Key_Return, file: "/screens/box.tar" },
            { tag: "absolute path", absolute: "/screens/box", key: Qt.Key_Return, file: "/screens/box.tar" },
            { tag: "no name", name: "", key: Qt.Key_Return, stays: true },
            { tag: "no such folder", name: "nowhere/box", key: Qt.Key_Return, stays: true,
              problem: "There is no folder " },
            { tag: "Cancel", name: "unwanted", button: "cancelButton" },
            { tag: "Escape", name: "unwanted", key: Qt.Key_Escape }
        ]
    }

    function test_nameTyped(row) {
        showFolder(qmlFolder)
        const name = row.absolute !== undefined
                ? decodeURIComponent(testsFolder.replace(/^file:\/\//, "")) + row.absolute : row.name
        type(name)
        compare(field("fileNameField").text, name)
        compare(field("saveButton").enabled, name !== "")
        if (row.key !== undefined)
            keyClick(row.key)
        else
            mouseClick(field(row.button))

        if (row.file !== undefined) {
            compare(sent, [testsFolder + row.file])
            tryVerify(() => app.logDialog === null)
        } else if (row.stays) {
            compare(sent, [])
            verify(app.logDialog.visible, "the dialog waits for a name")
            if (row.problem)
                verify(field("problemText").visible && field("problemText").text.indexOf(row.problem) === 0,
                       field("problemText").text)
        } else {
            compare(sent, [])
            tryVerify(() => app.logDialog === null)
        }
    }

    function test_folderNamedGoesThere() {
        showFolder(testsFolder)
        type("qml")
        keyClick(Qt.Key_Return)
        tryCompare(field("folderText"), "text", decodeURIComponent(qmlFolder.replace(/^file:\/\//, "")))
        compare(field("fileNameField").text, "")
        compare(sent, [])
    }

    function test_upLeavesTheStartingFolder() {
        // The folder it starts in.
        tryVerify(() => field("folderText").text !== "")
        const start = field("folderText").text
        verify(start !== "/")
        const up = field("upButton")
        tryVerify(() => up.enabled)
        mouseClick(up)
        tryVerify(() => field("folderText").text !== start)
        verify(start.indexOf(field("folderText").text) === 0, field("folderText").text)
        // And further up, as far as the root.
        showFolder("file:///")
        tryVerify(() => !up.enabled)
    }

    function test_existingFileReplacedOnlyWhenSaidSo_data() {
        return [
            { tag: "Replace", answer: "replaceButton", replaced: true },
            { tag: "Enter again", answer: Qt.Key_Return, replaced: true },
            { tag: "Escape keeps it", answer: Qt.Key_Escape, replaced: false },
            { tag: "another name", answer: "x", replaced: false }
        ]
    }

    function test_existingFileReplacedOnlyWhenSaidSo(row) {
        showFolder(qmlFolder)
        type("tst_logdialog.qml")
        keyClick(Qt.Key_Return)
        compare(sent, [], "a file that is there is not replaced unasked")
        verify(field("replaceQuestion").visible)
        compare(field("replaceText").text, "tst_logdialog.qml is there already. Replace it?")
        if (row.answer === "replaceButton")
            mouseClick(field("replaceButton"))
        else if (row.answer === "x")
            type("x")
        else
            keyClick(row.answer)
        if (row.replaced) {
            compare(sent, [qmlFolder + "/tst_logdialog.qml"])
        } else {
            compare(sent, [])
            verify(!field("replaceQuestion").visible)
            verify(app.logDialog.visible)
        }
    }

    // The title fits beside the close button in both languages.
    function test_titleFits_data() {
        return [{ tag: "English", locale: "en", title: "Load logs from the remote box" },
                { tag: "Russian", locale: "ru_RU" }]
    }

    function test_titleFits(row) {
        verify(panelLanguage.use(row.locale))
        const title = findChild(dialog.contentItem, "logDialogTitle")
        if (row.title)
            compare(title.text, row.title)
        const close = findChild(dialog.contentItem, "closeButton")
        tryVerify(() => title.mapToItem(null, 0, 0).x + title.implicitWidth <= close.mapToItem(null, 0, 0).x)
    }
}
