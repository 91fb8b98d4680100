import QtQuick
import QtTest
import BackendInterface
import content

// The About box opened from the panel's about button: the program's name, purpose and version.
TestCase {
    id: testCase
    name: "About"
    when: windowShown

    property var app: null

    Component {
        id: appComponent
        App {}
    }

    function init() {
        verify(panelLanguage.use("en"))
        app = createTemporaryObject(appComponent, testCase)
        tryVerify(() => app.visible)
        mouseClick(findChild(app.panel, "aboutButton"))
        tryVerify(() => app.aboutWindow !== null && app.aboutWindow.visible)
    }

    function cleanup() {
        panelLanguage.use("en")
    }

    function text(name) {
        const found = findChild(app.aboutWindow.contentItem, name)
        verify(found, "no text " + name)
        return found.text
    }

    function test_showsWhatAndWhichVersion_data() {
        return [
            { tag: "English", locale: "en", version: "Software version: ", purpose: "Software for remote work at ham radio transceivers" },
            { tag: "Russian", locale: "ru_RU", version: "Версия программы: ", purpose: "Программа для удалённой работы на любительских трансиверах" }
        ]
    }

    function test_showsWhatAndWhichVersion(data) {
        panelLanguage.use(data.locale)
        const about = app.aboutWindow
        verify(about.width >= 500)
        verify(about.height >= 300)
        // The version the program reports on its command line and in its package.
        verify(Qt.application.version !== "")
        tryCompare(findChild(about.contentItem, "versionText"), "text", data.version + Qt.application.version)
        compare(text("purposeText"), data.purpose)
        compare(text("nameText"), "ZarerOruviv")
        verify(text("authorsText").indexOf("ZarerOruviv") >= 0)
        verify(Qt.colorEqual(about.color, ThemeManager.current.color2))
    }

    // The panel's keys are listed, in the panel's language, and all of them can be read.
    function test_listsTheKeys_data() {
        return [
            { tag: "English", locale: "en", space: "Space (held)", transmit: "transmit" },
            { tag: "Russian", locale: "ru_RU", space: "Пробел (удерживать)", transmit: "передача" }
        ]
    }

    function test_listsTheKeys(data) {
        panelLanguage.use(data.locale)
        const about = app.aboutWindow
        const grid = findChild(about.contentItem, "keysGrid")
        verify(grid)
        compare(grid.children.length - 1, 2 * about.keys.length) // and the repeater
        tryCompare(grid.children[0], "text", data.space)
        compare(grid.children[1].text, data.transmit)
        const keys = about.keys.map(entry => entry.keys)
        for (const key of ["B / Shift+B", "M / Shift+M", "A", "S", "Tab", "Page Up / Page Down"])
            verify(keys.indexOf(key) >= 0, key)
        // Everything fits the window, the authors below the keys.
        const authors = findChild(about.contentItem, "authorsText")
        tryVerify(() => about.height >= about.minimumHeight)
        waitForRendering(about.contentItem)
        verify(grid.y + grid.height <= authors.y, grid.y + grid.height + " " + authors.y)
        verify(authors.y + authors.height <= about.height)
    }

    function test_opensOnceAndAgain() {
        const first = app.aboutWindow
        first.close()
        tryVerify(() => !first.visible)
        mouseClick(findChild(app.panel, "aboutButton"))
        tryVerify(() => first.visible)
        compare(app.aboutWindow, first)
    }

    // The program's --window option opens the secondary windows by these names.
    function test_windowsOpenedByName_data() {
        return [
            { tag: "settings", name: "settings", window: "settingsWindow" },
            { tag: "remote box settings", name: "remote", window: "remoteSettingsWindow" },
            { tag: "about", name: "about", window: "aboutWindow" }
        ]
    }

    function test_windowsOpenedByName(data) {
        app.aboutWindow.close()
        tryVerify(() => !app.aboutWindow.visible)
        verify(app.openWindow(data.name))
        tryVerify(() => app[data.window] !== null && app[data.window].visible)
        verify(!app.openWindow("About"))
    }
}
