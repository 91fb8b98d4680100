import QtQuick
import QtTest
import BackendInterface
import content

// The panel's windows on the desktop: the secondary windows stay above the panel, the CW window
// opens beside it, every window comes back where it was left, and the panel grows with its
// window.
TestCase {
    id: testCase
    name: "Windows"
    when: windowShown

    property var app: null
    readonly property var windowNames: ["panel", "cwWindow", "settingsWindow", "remoteSettingsWindow", "about",
        "logSaveDialog"]

    Component {
        id: appComponent
        App {}
    }

    function forgetPlaces() {
        for (const name of windowNames)
            Config.setWindowPlace(name, Qt.rect(0, 0, 0, 0))
    }

    function start() {
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        tryVerify(() => app.visible)
        waitForRendering(app.panel)
    }

    function init() {
        verify(panelLanguage.use("en"))
        forgetPlaces()
        start()
    }

    function cleanup() {
        if (app && app.cwWindow)
            app.cwWindow.visible = false
        app = null
        forgetPlaces()
        panelLanguage.use("en")
    }

    function restart() {
        app.destroy()
        wait(0)
        start()
    }

    // Moves and sizes a window, and waits until the window system has done it.
    function place(window, x, y, width, height) {
        window.x = x
        window.y = y
        if (width > 0)
            window.width = width
        if (height > 0)
            window.height = height
        tryCompare(window, "x", x)
        tryCompare(window, "y", y)
        if (width > 0)
            tryCompare(window, "width", width)
        if (height > 0)
            tryCompare(window, "height", height)
    }

    function frame(window) {
        return Qt.rect(window.x, window.y, window.width, window.height)
    }

    function overlaps(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
    }

    function onDesktop(item) {
        const corner = item.mapToGlobal(0, 0)
        return Qt.rect(corner.x, corner.y, item.width * app.panel.scale, item.height * app.panel.scale)
    }

    function powerOn() {
        app.reports.connectOn()
        app.reports.turnOn()
    }

    function test_secondaryWindowsStayAboveThePanel_data() {
        return [
            { tag: "settings", open: "settings", window: "settingsWindow" },
            { tag: "remote box settings", open: "remote", window: "remoteSettingsWindow" },
            { tag: "CW", open: "cw", window: "cwWindow" },
            { tag: "about", open: "about", window: "aboutWindow" },
            { tag: "log archive", window: "logDialog" },
            { tag: "information", window: "infoWindow" }
        ]
    }

    function test_secondaryWindowsStayAboveThePanel(row) {
        powerOn()
        if (row.open)
            verify(app.openWindow(row.open))
        else if (row.window === "logDialog")
            mouseClick(app.panel.logButton)
        else
            app.reports.infoMessage("Radio is busy")
        tryVerify(() => app[row.window] !== null && app[row.window].visible)
        compare(app[row.window].transientParent, app)
        app[row.window].close()
    }

    // On a desktop with room beside the panel, the CW window takes it: the frequencies and the
    // bands stay in sight.
    function test_cwWindowOpensBesideThePanel() {
        place(app, 0, 0, 400, 300)
        tryVerify(() => Math.abs(app.panel.scale - 0.5) < 0.001)
        powerOn()
        mouseClick(app.panel.cwButton)
        tryVerify(() => app.cwWindow !== null && app.cwWindow.visible)
        const cw = frame(app.cwWindow)
        verify(!overlaps(cw, onDesktop(app.panel.frequencyBox)), JSON.stringify(cw))
        verify(!overlaps(cw, onDesktop(app.panel.bandBox)), JSON.stringify(cw))
        verify(!overlaps(cw, frame(app)), "beside the panel: " + JSON.stringify(cw))
    }

    // Where the desktop has no room beside it, the CW window leaves the frequencies in sight
    // rather than any other part of the panel.
    function test_cwWindowKeepsTheFrequenciesInSight() {
        powerOn()
        mouseClick(app.panel.cwButton)
        tryVerify(() => app.cwWindow !== null && app.cwWindow.visible)
        const cw = frame(app.cwWindow)
        const frequencies = onDesktop(app.panel.frequencyBox)
        const bands = onDesktop(app.panel.bandBox)
        // Not more than a sliver.
        const covered = (a, b) => Math.max(0, Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x))
                                  * Math.max(0, Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y))
        verify(covered(cw, frequencies) + covered(cw, bands) < 0.2 * frequencies.width * frequencies.height,
               JSON.stringify(cw))
    }

    function test_placesKeptAcrossRuns_data() {
        return [
            { tag: "panel", open: "", window: "", place: Qt.rect(40, 30, 640, 480) },
            { tag: "CW", open: "cw", window: "cwWindow", place: Qt.rect(300, 200, 620, 320) },
            { tag: "settings", open: "settings", window: "settingsWindow", place: Qt.rect(10, 20, 0, 0) },
            { tag: "about", open: "about", window: "aboutWindow", place: Qt.rect(150, 90, 520, 0) }
        ]
    }

    function test_placesKeptAcrossRuns(row) {
        powerOn()
        let window = app
        if (row.open !== "") {
            verify(app.openWindow(row.open))
            tryVerify(() => app[row.window] !== null && app[row.window].visible)
            window = app[row.window]
        }
        place(window, row.place.x, row.place.y, row.place.width, row.place.height)
        // The window system's word on the window came in, and the place is stored as it is now.
        waitForRendering(window.contentItem)
        place(window, row.place.x, row.place.y, row.place.width, row.place.height)
        const left = frame(window)
        const name = row.open === "" ? "panel" : (row.window === "aboutWindow" ? "about" : row.window)
        const stored = () => Config.windowPlace(name)
        tryVerify(() => stored().x === left.x && stored().y === left.y && stored().width === left.width
                         && stored().height === left.height, 5000, String(stored()))
        restart()
        powerOn()
        window = app
        if (row.open !== "") {
            verify(app.openWindow(row.open))
            tryVerify(() => app[row.window] !== null && app[row.window].visible)
            window = app[row.window]
        }
        compare(frame(window), left)
    }

    function test_placeOffEveryScreenComesBack_data() {
        return [
            { tag: "far right", place: Qt.rect(5000, 100, 800, 600) },
            { tag: "above", place: Qt.rect(100, -2000, 800, 600) },
            { tag: "half off the left", place: Qt.rect(-400, 50, 800, 600) }
        ]
    }

    function test_placeOffEveryScreenComesBack(row) {
        Config.setWindowPlace("panel", row.place)
        restart()
        const screen = Qt.rect(Screen.virtualX, Screen.virtualY, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
        verify(app.x >= screen.x && app.y >= screen.y, JSON.stringify(frame(app)))
        verify(app.x + app.width <= screen.x + screen.width, JSON.stringify(frame(app)))
        verify(app.y + app.height <= screen.y + screen.height, JSON.stringify(frame(app)))
        compare(app.width, 800)
        compare(app.height, 600)
    }

    // The panel fills a larger window instead of standing in a corner of it, keeping its shape.
    function test_panelGrowsWithItsWindow_data() {
        return [
            { tag: "larger", width: 1000, height: 750, scale: 1.25 },
            { tag: "wider than its shape", width: 1000, height: 600, scale: 1.0 },
            { tag: "smaller", width: 400, height: 300, scale: 0.5 }
        ]
    }

    function test_panelGrowsWithItsWindow(row) {
        place(app, 0, 0, row.width, row.height)
        // The window's content follows its new size on the next frame.
        tryVerify(() => Math.abs(app.panel.scale - row.scale) < 0.001, 5000, "scale " + app.panel.scale)
        waitForRendering(app.panel)
        const shown = onDesktop(app.panel)
        // Centred, and as large as the window allows in one direction.
        verify(Math.abs(shown.x - app.x - (app.width - shown.width) / 2) <= 1)
        verify(Math.abs(shown.width - app.width) <= 1 || Math.abs(shown.height - app.height) <= 1)
        // Clicks still reach its buttons.
        powerOn()
        let asked = 0
        app.requests.band.connect(() => ++asked)
        mouseClick(findChild(app.panel, "band_20"))
        compare(asked, 1)
    }
}
