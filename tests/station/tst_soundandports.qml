import QtQuick
import QtTest
import BackendInterface
import content

// The settings window's sound and serial-port selectors with real devices behind them: a sound
// device chosen in the window reopens the stream on it at once; a serial port chosen is stored
// for its accessory, and the port list is taken anew whenever it drops down.
TestCase {
    id: testCase
    name: "SoundAndPorts"
    when: windowShown

    readonly property var portSettings: ["footSwitchPortName", "cwKeyComPort", "winkeyPort", "catPort"]
    readonly property var portBoxes: ({
        footSwitchPortName: "footSwitchPortBox", cwKeyComPort: "cwPortBox", winkeyPort: "winkeyPortBox",
        catPort: "catPortBox"
    })

    property var app: null
    property var settings: null

    Component {
        id: appComponent
        App {}
    }

    function initTestCase() {
        // The engine makes the settings store on its first use; the audio manager follows it.
        verify(Config.audioApi !== undefined)
        station.startAudio()
    }

    function cleanupTestCase() {
        station.stopAudio()
    }

    function init() {
        verify(panelLanguage.use("en"))
        // Nothing plays and no port is chosen.
        Config.audioApi = "off"
        Config.playback = ""
        Config.microphone = ""
        Config.vacApi = ""
        Config.vacOutput = ""
        Config.vacInput = ""
        for (const setting of portSettings)
            Config[setting] = ""
        station.release()
    }

    function cleanup() {
        if (settings)
            settings.close()
        settings = null
        station.stopCat()
        station.listSystemPorts(false)
        Config.playback = ""
        Config.vacOutput = ""
        Config.audioApi = "off"
        Config.vacApi = ""
        panelLanguage.use("en")
    }

    function openSettings() {
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        tryVerify(() => app.visible)
        mouseClick(findChild(app.panel, "settingsButton"))
        tryVerify(() => app.settingsWindow !== null && app.settingsWindow.visible)
        settings = app.settingsWindow
        waitForRendering(settings.contentItem)
    }

    function field(name) {
        const found = findChild(settings.contentItem, name)
        verify(found, "no field " + name)
        return found
    }

    // The texts of a selector's list as it drops down.
    function listed(combo) {
        const texts = []
        for (let row = 0; row < combo.count; ++row)
            texts.push(combo.textAt(row))
        return texts
    }

    // Drops a selector's list down with a click on its arrow (a port selector's field takes
    // the clicks on its text).
    function openList(combo) {
        mouseClick(combo, combo.width - 8, combo.height / 2)
        tryVerify(() => combo.popup.opened)
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    // Picks the entry of that value from a selector's list, with the mouse.
    function choose(combo, value) {
        openList(combo)
        const row = combo.indexOfValue(value)
        verify(row >= 0, "no entry " + value + " in " + listed(combo))
        const list = combo.popup.contentItem
        list.positionViewAtIndex(row, ListView.Contain)
        let entry = null
        tryVerify(() => (entry = list.itemAtIndex(row)) !== null)
        mouseClick(entry)
        tryVerify(() => !combo.popup.visible)
    }

    function test_soundDeviceChosenReopensTheStream_data() {
        return [
            { tag: "panel's speakers", api: "audioApiBox", device: "playbackBox", setting: "playback",
              name: "dz_speaker", stream: "mainStream", direction: "playback" },
            { tag: "panel's second speakers", api: "audioApiBox", device: "playbackBox", setting: "playback",
              name: "dz_speaker2", stream: "mainStream", direction: "playback" },
            { tag: "cable's output", api: "vacApiBox", device: "vacOutputBox", setting: "vacOutput",
              name: "dz_vac_out", stream: "cableStream", direction: "playback" }
        ]
    }

    function test_soundDeviceChosenReopensTheStream(data) {
        openSettings()
        const apiBox = field(data.api)
        const deviceBox = field(data.device)
        // With no driver there is nothing to choose.
        compare(listed(deviceBox), ["disabled"])
        compare(deviceBox.displayText, "disabled")

        choose(apiBox, "ALSA")
        compare(apiBox.displayText, "ALSA")
        // The list marks the driver in use.
        compare(apiBox.textAt(apiBox.currentIndex), "*ALSA")
        // The device list follows the driver chosen in the same block.
        verify(listed(deviceBox).indexOf(data.name) > 0, listed(deviceBox))

        const before = station[data.stream]().openings
        choose(deviceBox, data.name)
        compare(Config[data.setting], data.name)
        compare(deviceBox.displayText, data.name)
        compare(deviceBox.textAt(deviceBox.currentIndex), "*" + data.name)
        // The stream runs on the new device at once.
        const stream = station[data.stream]()
        verify(stream.running)
        compare(stream[data.direction], data.name)
        compare(stream.api, "ALSA")
        verify(stream.openings > before)

        // And stops when the device is taken away.
        choose(deviceBox, "")
        compare(Config[data.setting], "")
        compare(deviceBox.displayText, "disabled")
        verify(!station[data.stream]().running)
    }

    function test_selectorsStartAtStoredDevices() {
        Config.audioApi = "ALSA"
        Config.playback = "dz_speaker2"
        Config.vacApi = "ALSA"
        Config.vacOutput = "dz_vac_out"
        Config.vacInput = "dz_capture_only"
        openSettings()
        compare(field("audioApiBox").displayText, "ALSA")
        compare(field("playbackBox").displayText, "dz_speaker2")
        compare(field("vacOutputBox").displayText, "dz_vac_out")
        compare(field("vacInputBox").displayText, "dz_capture_only")
        // Only the stored entry of each list carries the mark.
        const playback = field("playbackBox")
        const marked = listed(playback).filter(text => text.startsWith("*"))
        compare(marked, ["*dz_speaker2"])
        // Nothing was written by opening the window.
        compare(Config.playback, "dz_speaker2")
        compare(Config.microphone, "")
    }

    function test_storedDeviceNotListedShowsDisabled() {
        Config.audioApi = "ALSA"
        Config.playback = "a device unplugged since"
        openSettings()
        const box = field("playbackBox")
        compare(box.currentIndex, -1)
        compare(box.displayText, "disabled")
        // Looking at the list keeps the setting: the device may come back.
        openList(box)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !box.popup.visible)
        compare(Config.playback, "a device unplugged since")
    }

    function test_portSelectorsStartAtStoredPorts() {
        const ports = station.ports.slice()
        for (let i = 0; i < portSettings.length; ++i)
            Config[portSettings[i]] = ports[i]
        openSettings()
        for (let i = 0; i < portSettings.length; ++i) {
            const box = field(portBoxes[portSettings[i]])
            compare(box.currentValue, ports[i], portSettings[i])
            compare(box.displayText, ports[i], portSettings[i])
            compare(listed(box), ["disabled"].concat(station.ports))
        }
    }

    function test_portChosenIsStoredForItsAccessory_data() {
        return [
            { tag: "foot switch", setting: "footSwitchPortName" },
            { tag: "paddle", setting: "cwKeyComPort" },
            { tag: "keyer emulator", setting: "winkeyPort" },
            { tag: "CAT emulator", setting: "catPort" }
        ]
    }

    function test_portChosenIsStoredForItsAccessory(data) {
        openSettings()
        const port = station.ports[2]
        let changes = 0
        const count = () => ++changes
        Config[data.setting + "Changed"].connect(count)
        choose(field(portBoxes[data.setting]), port)
        Config[data.setting + "Changed"].disconnect(count)
        compare(Config[data.setting], port)
        // One announcement, which the accessory follows by opening the port.
        compare(changes, 1)
        for (const other of portSettings) {
            if (other !== data.setting)
                compare(Config[other], "", other)
        }
        // Choosing the same port again announces nothing.
        changes = 0
        Config[data.setting + "Changed"].connect(count)
        choose(field(portBoxes[data.setting]), port)
        Config[data.setting + "Changed"].disconnect(count)
        compare(changes, 0)
        // "disabled" takes the port away from the accessory.
        choose(field(portBoxes[data.setting]), "")
        compare(Config[data.setting], "")
    }

    function test_portListTakenWhenItDropsDown() {
        const ports = station.ports.slice()
        for (let i = 0; i < portSettings.length; ++i)
            Config[portSettings[i]] = ports[i]
        openSettings()
        const cat = field("catPortBox")
        const plugged = station.addPort()
        verify(plugged !== "")
        verify(cat.indexOfValue(plugged) < 0)
        openList(cat)
        verify(cat.indexOfValue(plugged) > 0, listed(cat))
        keyClick(Qt.Key_Escape)
        // The rows moved under every selector; each still shows, and stores, its own port.
        for (let i = 0; i < portSettings.length; ++i) {
            const box = field(portBoxes[portSettings[i]])
            compare(box.currentValue, ports[i], portSettings[i])
            compare(box.displayText, ports[i], portSettings[i])
            compare(Config[portSettings[i]], ports[i], portSettings[i])
        }
    }

    function test_busyPortIsMarked() {
        const port = station.ports[1]
        Config.catPort = port
        verify(station.hold(port))
        openSettings()
        const box = field("winkeyPortBox")
        openList(box)
        compare(box.textAt(box.indexOfValue(port)), "*" + port)
        keyClick(Qt.Key_Escape)
        // The selector that stores it shows its bare name.
        compare(field("catPortBox").displayText, port)
        station.release()
    }

    function test_storedPortGoneShowsDisabled() {
        Config.footSwitchPortName = "/dev/ttyUSB7"
        openSettings()
        const box = field("footSwitchPortBox")
        compare(box.currentIndex, 0)
        compare(box.displayText, "disabled")
        compare(Config.footSwitchPortName, "/dev/ttyUSB7")
    }

    function test_listsFollowTheLanguage() {
        openSettings()
        panelLanguage.use("ru_RU")
        for (const name of ["catPortBox", "audioApiBox", "playbackBox", "vacInputBox"])
            tryCompare(field(name), "displayText", "отключено")
        panelLanguage.use("en")
        for (const name of ["catPortBox", "audioApiBox", "playbackBox", "vacInputBox"])
            tryCompare(field(name), "displayText", "disabled")
    }

    // A virtual serial pair made with socat, its end linked in a folder where such links are
    // made: the list offers it, and chosen for the CAT emulator it answers a logging program on
    // the pair's other end.
    function test_virtualPairChosenInTheWindowAnswersCat() {
        station.listSystemPorts(true)
        const port = station.plugVirtualPair(station.runtimeFolder())
        verify(port !== "")
        station.startCat()
        openSettings()
        const box = field("catPortBox")
        choose(box, port)
        compare(Config.catPort, port)
        compare(box.displayText, port)
        compare(box.contentItem.text, port)
        tryVerify(() => station.askCat("ID;") === "ID019;", 10000)
        // Held by the emulator now: marked in the list, still shown by its name.
        openList(box)
        compare(box.textAt(box.indexOfValue(port)), "*" + port)
        keyClick(Qt.Key_Escape)
        compare(box.displayText, port)
    }

    // A port the list does not name (a link made somewhere else, a device it cannot see): its
    // path typed into the selector is stored for the accessory and listed from then on.
    function test_typedPathIsChosen_data() {
        return [
            { tag: "foot switch, Enter", setting: "footSwitchPortName", finish: "enter" },
            { tag: "CAT, Enter", setting: "catPort", finish: "enter" },
            { tag: "keyer, leaving the field", setting: "winkeyPort", finish: "leave" },
            { tag: "paddle, leaving the field", setting: "cwKeyComPort", finish: "leave" }
        ]
    }

    function test_typedPathIsChosen(data) {
        station.listSystemPorts(true)
        const port = station.plugVirtualPair(station.testFolder())
        verify(port !== "")
        openSettings()
        const box = field(portBoxes[data.setting])
        verify(box.indexOfValue(port) < 0, listed(box))
        compare(box.contentItem.text, "")
        compare(box.contentItem.placeholderText, "disabled")
        let changes = 0
        const count = () => ++changes
        Config[data.setting + "Changed"].connect(count)
        mouseClick(box.contentItem)
        type(port)
        // Nothing is stored while the path is typed.
        compare(Config[data.setting], "")
        if (data.finish === "enter")
            keyClick(Qt.Key_Return)
        else
            mouseClick(field("addressField"))
        Config[data.setting + "Changed"].disconnect(count)
        compare(Config[data.setting], port)
        compare(changes, 1)
        tryCompare(box, "displayText", port)
        compare(box.contentItem.text, port)
        verify(box.indexOfValue(port) > 0, listed(box))
        for (const other of portSettings) {
            if (other !== data.setting)
                compare(Config[other], "", other)
        }
    }

    // Escape drops what was typed; emptying the field takes the port away.
    function test_typedPathDroppedOrCleared() {
        const ports = station.ports.slice()
        Config.catPort = ports[0]
        openSettings()
        const box = field("catPortBox")
        mouseClick(box.contentItem)
        type("/tmp/dz-never-chosen")
        keyClick(Qt.Key_Escape)
        compare(Config.catPort, ports[0])
        compare(box.contentItem.text, ports[0])

        mouseClick(box.contentItem)
        box.contentItem.selectAll()
        keyClick(Qt.Key_Delete)
        keyClick(Qt.Key_Return)
        compare(Config.catPort, "")
        tryCompare(box, "displayText", "disabled")
        compare(box.contentItem.text, "")
    }

    // A pseudo-terminal stored by its path, where the list would not look for it, shows by its
    // name rather than as "disabled".
    function test_storedVirtualPortShowsItsName() {
        station.listSystemPorts(true)
        const port = station.plugVirtualPair(station.testFolder())
        verify(port !== "")
        Config.winkeyPort = port
        openSettings()
        const box = field("winkeyPortBox")
        compare(box.displayText, port)
        compare(box.contentItem.text, port)
        compare(box.currentValue, port)
    }
}
