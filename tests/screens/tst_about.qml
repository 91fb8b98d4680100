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
        compare(about.width, 500)
        compare(about.height, 300)
        // The version the program reports on its command line and in its package.
        verify(Qt.application.version !== "")
        tryCompare(findChild(about.contentItem, "versionText"), "text", data.version + Qt.application.version)
        compare(text("purposeText"), data.purpose)
        compare(text("nameText"), "ZarerOruviv")
        verify(text("authorsText").indexOf("ZarerOruviv") >= 0)
        verify(Qt.colorEqual(about.color, ThemeManager.current.color2))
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
