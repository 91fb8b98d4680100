import QtQuick
import QtTest
import BackendInterface
import content

// The local settings window opened from the panel: each field writes its setting at once, the
// language and theme selectors switch the program's language and colours.
TestCase {
    id: testCase
    name: "Settings"
    when: windowShown

    property var app: null
    property var settings: null
    property var switchedTo: []

    Component {
        id: appComponent
        App {}
    }

    function switchLanguage(locale) {
        switchedTo.push(locale.name)
        panelLanguage.use(locale.name)
    }

    function init() {
        verify(panelLanguage.use("en"))
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        switchedTo = []
        // Start-up connects the panel's language model to the translator the same way.
        app.languageModel.languageChanged.connect(switchLanguage)
        tryVerify(() => app.visible)
        mouseClick(findChild(app.panel, "settingsButton"))
        tryVerify(() => app.settingsWindow !== null && app.settingsWindow.visible)
        settings = app.settingsWindow
        waitForRendering(settings.contentItem)
    }

    function cleanup() {
        if (app)
            app.languageModel.languageChanged.disconnect(switchLanguage)
        panelLanguage.use("en")
        ThemeManager.setCurrent("default")
        Config.setLogLevel(10000)
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    function field(name) {
        const found = findChild(settings.contentItem, name)
        verify(found, "no field " + name)
        return found
    }

    function test_opensFromPanel() {
        compare(app.settingsWindow.objectName, "settingsWindow")
        compare(field("settingsHeader").text, "Settings")
        verify(settings.width >= settings.content.implicitWidth)
        // Opening it again shows the same window.
        const first = settings
        settings.close()
        tryVerify(() => !first.visible)
        mouseClick(findChild(app.panel, "settingsButton"))
        tryVerify(() => first.visible)
        compare(app.settingsWindow, first)
    }

    function test_typingWritesEveryCharacter_data() {
        return [
            { tag: "address", field: "addressField", key: "address", typed: "10.1.2.3" },
            { tag: "login", field: "loginField", key: "user", typed: "op1" },
            { tag: "password", field: "passwordField", key: "password", typed: "s3cr" }
        ]
    }

    function test_typingWritesEveryCharacter(data) {
        const input = field(data.field)
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Delete)
        compare(Config[data.key], "")
        for (let i = 0; i < data.typed.length; ++i) {
            keySequence(data.typed[i])
            compare(Config[data.key], data.typed.substring(0, i + 1))
        }
        compare(input.text, data.typed)
    }

    function test_passwordIsMasked() {
        const input = field("passwordField")
        input.text = "hunter2"
        compare(Config.password, "hunter2")
        compare(input.echoMode, TextInput.Password)
        compare(input.displayText, "*******")
    }

    function test_fieldsStartFromSettings() {
        compare(field("addressField").text, Config.address)
        compare(field("loginField").text, Config.user)
        compare(field("tcpPortBox").value, Config.tcpPort)
        compare(field("udpPortBox").value, Config.udpPort)
    }

    function test_portBoxes_data() {
        return [
            { tag: "tcp", box: "tcpPortBox", key: "tcpPort", value: 7001, stored: 7001 },
            { tag: "udp", box: "udpPortBox", key: "udpPort", value: 7002, stored: 7002 },
            { tag: "udp above range", box: "udpPortBox", key: "udpPort", value: 70000, stored: 65535 },
            { tag: "tcp below range", box: "tcpPortBox", key: "tcpPort", value: -5, stored: 0 },
            { tag: "udp top", box: "udpPortBox", key: "udpPort", value: 65535, stored: 65535 },
            { tag: "tci", box: "tciPortBox", key: "tciPort", value: 40002, stored: 40002 },
            { tag: "tci above range", box: "tciPortBox", key: "tciPort", value: 65536, stored: 65535 }
        ]
    }

    function test_portBoxes(data) {
        const box = field(data.box)
        box.value = data.value
        compare(box.value, data.stored)
        compare(Config[data.key], data.stored)
    }

    function test_typedPortIsWritten() {
        const box = field("udpPortBox")
        box.contentItem.forceActiveFocus()
        box.contentItem.selectAll()
        type("6001")
        keyClick(Qt.Key_Return)
        compare(box.value, 6001)
        compare(Config.udpPort, 6001)
        // The text accepts no more than the largest port.
        box.contentItem.selectAll()
        type("99999")
        keyClick(Qt.Key_Return)
        verify(box.value <= 65535)
        verify(Config.udpPort <= 65535)
    }

    function test_wheelStepsPort() {
        const box = field("tcpPortBox")
        box.value = 6991
        mouseWheel(box, box.width / 2, box.height / 2, 0, 120)
        compare(box.value, 6992)
        compare(Config.tcpPort, 6992)
    }

    function test_languageSwitchThroughSelector() {
        const box = field("languageBox")
        compare(box.currentIndex, Math.max(app.languageModel.indexOf(Config.lang), 0))
        compare(field("languageText").text, "English")
        compare(field("addressLabel").text, "IP address")
        box.currentIndex = 1
        compare(switchedTo[switchedTo.length - 1], "ru_RU")
        tryCompare(field("languageText"), "text", "Русский")
        tryCompare(field("addressLabel"), "text", "IP-адрес")
        compare(field("settingsHeader").text, "Настройки")
        compare(field("themeLabel").text, "Цветовая тема")
        compare(app.panel.radioNameText.text, "Трансивер не выбран")
        box.currentIndex = 0
        compare(switchedTo[switchedTo.length - 1], "en_US")
        tryCompare(field("addressLabel"), "text", "IP address")
        compare(field("logLevelLabel").text, "Log level")
    }

    function test_languageSelectorStartsAtStoredLanguage_data() {
        return [
            { tag: "russian", locale: "ru_RU", row: 1, text: "Русский", label: "IP-адрес" },
            { tag: "english", locale: "en_US", row: 0, text: "English", label: "IP address" },
            { tag: "no translation", locale: "de_DE", row: 0, text: "English", label: "IP address" }
        ]
    }

    function test_languageSelectorStartsAtStoredLanguage(data) {
        Config.lang = Qt.locale(data.locale)
        reopen()
        compare(field("languageBox").currentIndex, data.row)
        tryCompare(field("languageText"), "text", data.text)
        tryCompare(field("addressLabel"), "text", data.label)
        Config.lang = Qt.locale("en_US")
    }

    function test_languageSelectorPopupChoosesEntry() {
        const box = field("languageBox")
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        tryVerify(() => !box.popup.visible)
        compare(box.currentIndex, 1)
        compare(switchedTo[switchedTo.length - 1], "ru_RU")
        tryCompare(field("passwordLabel"), "text", "Пароль")
    }

    // Each language is offered by its name beside its flag, in either language of the panel.
    function test_languagesListedByNameAndFlag_data() {
        return [{ tag: "English panel", row: 0, names: ["English", "Russian"] },
                { tag: "Russian panel", row: 1, names: ["Английский", "Русский"] }]
    }

    function test_languagesListedByNameAndFlag(data) {
        const box = field("languageBox")
        box.currentIndex = data.row
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        const shown = []
        const flags = ["icons/flag_en.svg", "icons/flag_ru_RU.svg"]
        for (let row = 0; row < box.count; ++row) {
            let entry = null
            tryVerify(() => (entry = list.itemAtIndex(row)) !== null)
            shown.push(findChild(entry, "languageEntryText").text)
            const flag = findChild(entry, "languageEntryFlag")
            verify(flag.source.toString().endsWith(flags[row]), flag.source)
            tryCompare(flag, "status", Image.Ready)
            compare(flag.height, 20)
        }
        compare(shown, data.names)
        keyClick(Qt.Key_Escape)
        compare(field("languageText").text, shown[data.row])
        verify(field("languageFlag").source.toString().endsWith(flags[data.row]))
    }

    function test_numberFields_data() {
        return [
            { tag: "CW pitch", box: "cwPitchBox", key: "cwxPitchFreq", typed: "800", stored: 800 },
            { tag: "CW pitch lowest", box: "cwPitchBox", key: "cwxPitchFreq", typed: "400", stored: 400 },
            { tag: "CW pitch level", box: "cwPitchLevelBox", key: "cwxPitchLevel", typed: "75", stored: 75 },
            { tag: "CW pitch silent", box: "cwPitchLevelBox", key: "cwxPitchLevel", typed: "0", stored: 0 },
            { tag: "receive buffer", box: "audioBufferBox", key: "audioBufferLen", typed: "7", stored: 7 },
            { tag: "receive buffer longest", box: "audioBufferBox", key: "audioBufferLen", typed: "20", stored: 20 },
            { tag: "cable buffer", box: "vacBufferBox", key: "vacAudioBufferLen", typed: "3", stored: 3 },
            { tag: "receive buffer auto", box: "audioBufferBox", key: "audioBufferLen", typed: "Auto", stored: -1 },
            { tag: "receive buffer auto, lower case", box: "audioBufferBox", key: "audioBufferLen", typed: "auto", stored: -1 },
            { tag: "cable buffer auto", box: "vacBufferBox", key: "vacAudioBufferLen", typed: "Auto", stored: -1 },
            { tag: "cable output level", box: "vacOutputLevelBox", key: "vacOutputLevel", typed: "20", stored: 20 },
            { tag: "cable input level", box: "vacInputLevelBox", key: "vacInputLevel", typed: "100", stored: 100 },
            { tag: "TCI port", box: "tciPortBox", key: "tciPort", typed: "40005", stored: 40005 }
        ]
    }

    function test_numberFields(data) {
        const box = field(data.box)
        box.contentItem.forceActiveFocus()
        box.contentItem.selectAll()
        type(data.typed)
        keyClick(Qt.Key_Return)
        compare(box.value, data.stored)
        compare(Config[data.key], data.stored)
    }

    // Below the numeric lengths the buffer follows the link: shown as "Auto" in both blocks.
    function test_autoBufferLengthShown_data() {
        return [{ tag: "receive", box: "audioBufferBox", key: "audioBufferLen" },
                { tag: "cable", box: "vacBufferBox", key: "vacAudioBufferLen" }]
    }

    function test_autoBufferLengthShown(data) {
        Config[data.key] = -1
        compare(field(data.box).displayText, "Auto")
        Config[data.key] = 5
        compare(field(data.box).displayText, "5")
    }

    function test_numberFieldsStayInRange_data() {
        return [
            { tag: "CW pitch up", box: "cwPitchBox", key: "cwxPitchFreq", start: 1200, notch: 120, stored: 1200 },
            { tag: "CW pitch down", box: "cwPitchBox", key: "cwxPitchFreq", start: 400, notch: -120, stored: 400 },
            { tag: "CW pitch a step", box: "cwPitchBox", key: "cwxPitchFreq", start: 600, notch: 120, stored: 601 },
            { tag: "level up", box: "cwPitchLevelBox", key: "cwxPitchLevel", start: 100, notch: 120, stored: 100 },
            { tag: "buffer down to auto", box: "audioBufferBox", key: "audioBufferLen", start: 0, notch: -120, stored: -1 },
            { tag: "buffer auto is the lowest", box: "audioBufferBox", key: "audioBufferLen", start: -1, notch: -120, stored: -1 },
            { tag: "buffer up from auto", box: "vacBufferBox", key: "vacAudioBufferLen", start: -1, notch: 120, stored: 0 },
            { tag: "buffer up", box: "vacBufferBox", key: "vacAudioBufferLen", start: 20, notch: 120, stored: 20 },
            { tag: "cable level down", box: "vacInputLevelBox", key: "vacInputLevel", start: 1, notch: -120, stored: 0 }
        ]
    }

    function test_numberFieldsStayInRange(data) {
        Config[data.key] = data.start
        const box = field(data.box)
        compare(box.value, data.start)
        mouseWheel(box, box.width / 2, box.height / 2, 0, data.notch)
        compare(box.value, data.stored)
        compare(Config[data.key], data.stored)
    }

    // Whether other computers may reach the TCI server: shown as stored, written on every click.
    function test_tciAllAddresses_data() {
        return [{ tag: "loopback only", stored: false }, { tag: "all addresses", stored: true }]
    }

    function test_tciAllAddresses(data) {
        Config.tciListenOnAllAddresses = data.stored
        reopen()
        const box = field("tciAllAddressesBox")
        compare(box.checked, data.stored)
        mouseClick(box)
        compare(Config.tciListenOnAllAddresses, !data.stored)
        mouseClick(box)
        compare(Config.tciListenOnAllAddresses, data.stored)
        // The setting changed elsewhere shows here.
        Config.tciListenOnAllAddresses = !data.stored
        compare(box.checked, !data.stored)
        Config.tciListenOnAllAddresses = false
    }

    // The rigctld server: off, on port 4532 and for this computer only until the operator says
    // otherwise; each box shows the setting and writes it on every click.
    function test_rigctldServerSettings_data() {
        return [
            { tag: "turned on", box: "rigctlEnabledBox", key: "rigctlEnabled" },
            { tag: "for other computers", box: "rigctlAllAddressesBox", key: "rigctlListenOnAllAddresses" }
        ]
    }

    function test_rigctldServerSettings(data) {
        compare(Config[data.key], false)
        const box = field(data.box)
        compare(box.checked, false)
        mouseClick(box)
        compare(Config[data.key], true)
        mouseClick(box)
        compare(Config[data.key], false)
        Config[data.key] = true
        compare(box.checked, true)
        Config[data.key] = false
    }

    function test_rigctldPortAndTciClients() {
        compare(field("rigctlPortBox").value, 4532)
        compare(field("rigctlEnabledLabel").text, "rigctld server")
        compare(field("tciClientsLabel").text, "TCI programs at once")
        const box = field("tciClientsBox")
        compare(box.value, 1)
        mouseWheel(box, box.width / 2, box.height / 2, 0, 120 * 20)
        compare(box.value, 8)
        compare(Config.tciClientsAtOnce, 8)
        Config.tciClientsAtOnce = 2
        compare(box.value, 2)
        Config.tciClientsAtOnce = 1
    }

    // What the rigctld server reports of its listening.
    function test_rigctldServerStateShown_data() {
        return [
            { tag: "not yet", update: [], text: "rigctld server: not started yet" },
            { tag: "off", update: [false, 4532, ""], text: "rigctld server: off" },
            { tag: "listening", update: [true, 4532, ""], text: "rigctld server: listening on port 4532" },
            { tag: "port busy", update: [false, 4532, "The bound address is already in use"],
              text: "rigctld server: cannot listen on port 4532 (The bound address is already in use)" }
        ]
    }

    function test_rigctldServerStateShown(data) {
        if (data.update.length > 0)
            app.rigctlState.update(data.update[0], data.update[1], data.update[2])
        compare(field("rigctlStateText").text, data.text)
    }

    // The transmit time-out: three minutes until the operator sets another; 0 is none.
    function test_transmitTimeOutIsThreeMinutes() {
        compare(field("txTimeoutLabel").text, "Transmit time-out, min")
        compare(field("txTimeoutBox").value, 3)
        compare(Config.txTimeoutMinutes, 3)
    }

    function test_transmitTimeOutWritten_data() {
        return [{ tag: "none", typed: "0", stored: 0 }, { tag: "ten", typed: "10", stored: 10 }]
    }

    function test_transmitTimeOutWritten(data) {
        const box = field("txTimeoutBox")
        box.contentItem.forceActiveFocus()
        box.contentItem.selectAll()
        type(data.typed)
        keyClick(Qt.Key_Return)
        compare(Config.txTimeoutMinutes, data.stored)
        Config.txTimeoutMinutes = 3
        compare(box.value, 3)
    }

    function test_numberFieldsStartFromSettings() {
        Config.cwxPitchFreq = 700
        Config.cwxPitchLevel = 30
        Config.audioBufferLen = 9
        Config.vacAudioBufferLen = 2
        Config.vacOutputLevel = 40
        Config.vacInputLevel = 60
        Config.tciPort = 40010
        reopen()
        compare(field("cwPitchBox").value, 700)
        compare(field("cwPitchLevelBox").value, 30)
        compare(field("audioBufferBox").value, 9)
        compare(field("vacBufferBox").value, 2)
        compare(field("vacOutputLevelBox").value, 40)
        compare(field("vacInputLevelBox").value, 60)
        compare(field("tciPortBox").value, 40010)
    }

    function test_blocksAndTheirTitles_data() {
        return [
            { tag: "English", locale: "en", sound: "Sound", cable: "Virtual audio cable", driver: "Driver", mic: "Mic" },
            { tag: "Russian", locale: "ru_RU", sound: "Звук", cable: "Виртуальный аудиокабель", driver: "Драйвер", mic: "Микрофон" }
        ]
    }

    function test_blocksAndTheirTitles(data) {
        panelLanguage.use(data.locale)
        tryCompare(field("audioConfig"), "title", data.sound)
        compare(field("vacConfig").title, data.cable)
        compare(field("audioApiLabel").text, data.driver)
        compare(field("vacApiLabel").text, data.driver)
        compare(field("microphoneLabel").text, data.mic)
        // The window is as wide as both columns.
        verify(settings.width >= settings.content.implicitWidth)
        const audio = field("audioConfig")
        const cable = field("vacConfig")
        verify(cable.mapToItem(null, 0, 0).x >= audio.mapToItem(null, audio.width, 0).x)
    }

    function reopen() {
        settings.close()
        app.destroy()
        app = createTemporaryObject(appComponent, testCase)
        app.languageModel.languageChanged.connect(switchLanguage)
        app.openSettings()
        tryVerify(() => app.settingsWindow !== null && app.settingsWindow.visible)
        settings = app.settingsWindow
    }

    function test_themeSelectorStartsAtStoredTheme_data() {
        return [
            { tag: "stored alternate", stored: "alternate" },
            { tag: "stored default", stored: "default" }
        ]
    }

    function test_themeSelectorStartsAtStoredTheme(data) {
        ThemeManager.setCurrent(data.stored)
        compare(Config.theme(), data.stored)
        reopen()
        const box = field("themeBox")
        compare(box.model, ThemeManager.allThemes())
        compare(box.currentText, data.stored)
        compare(ThemeManager.current.name, data.stored)
    }

    function test_themeSelectorChoosesTheme() {
        const box = field("themeBox")
        compare(box.currentText, ThemeManager.current.name)
        const other = ThemeManager.allThemes().find(name => name !== ThemeManager.current.name)
        verify(other !== undefined, "a second theme to choose")
        let calls = 0
        const count = () => ++calls
        ThemeManager.currentChanged.connect(count)
        box.currentIndex = box.find(other)
        ThemeManager.currentChanged.disconnect(count)
        compare(calls, 1)
        compare(ThemeManager.current.name, other)
        compare(Config.theme(), other)
        verify(Qt.colorEqual(settings.color, ThemeManager.current.color2))
        verify(Qt.colorEqual(field("addressLabel").color, ThemeManager.current.textColor))
    }

    function test_themeSelectorFollowsCurrentTheme() {
        const box = field("themeBox")
        ThemeManager.setCurrent("alternate")
        compare(box.currentText, "alternate")
        ThemeManager.load()
        compare(ThemeManager.current.name, "alternate")
        compare(box.currentText, "alternate")
        compare(box.model, ThemeManager.allThemes())
    }

    // Every field is as tall as the others and drawn in the theme's colours, in both themes.
    function test_fieldsShareHeightAndThemeColours_data() {
        return [{ tag: "default", theme: "default" }, { tag: "alternate", theme: "alternate" }]
    }

    function test_fieldsShareHeightAndThemeColours(data) {
        ThemeManager.setCurrent(data.theme)
        // Layouts place their items anew on the next frame.
        waitForRendering(settings.contentItem)
        const names = ["addressField", "loginField", "passwordField", "tcpPortBox", "udpPortBox",
                       "languageBox", "logLevelBox", "themeBox", "audioApiBox", "microphoneBox", "playbackBox",
                       "audioBufferBox", "footSwitchPortBox", "cwPortBox", "cwPitchBox", "cwPitchLevelBox",
                       "winkeyPortBox", "catPortBox", "vacApiBox", "vacInputBox", "vacOutputBox", "vacBufferBox",
                       "vacOutputLevelBox", "vacInputLevelBox", "tciPortBox", "txTimeoutBox",
                       "tciClientsBox", "rigctlPortBox"]
        const height = field("addressField").height
        verify(height >= ThemeManager.current.windowFontSize + 4)
        for (const name of names) {
            const control = field(name)
            tryCompare(control, "height", height, 5000, name + " height")
            verify(Qt.colorEqual(control.background.color, ThemeManager.current.btnNormal.background),
                   name + " background " + control.background.color)
        }
        verify(Qt.colorEqual(field("addressField").color, ThemeManager.current.btnNormal.text))
    }

    function test_logLevelSelector_data() {
        return [
            { tag: "off", text: "off", value: 60000 },
            { tag: "fatal", text: "fatal", value: 50000 },
            { tag: "error", text: "error", value: 40000 },
            { tag: "warning", text: "warning", value: 30000 },
            { tag: "info", text: "info", value: 20000 },
            { tag: "trace", text: "trace", value: 0 },
            { tag: "debug", text: "debug", value: 10000 }
        ]
    }

    function test_logLevelSelector(data) {
        const box = field("logLevelBox")
        compare(box.currentValue, Number(Config.logLevel()))
        // Chosen from the list with the mouse.
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        const row = box.find(data.text)
        list.positionViewAtIndex(row, ListView.Contain)
        let entry = null
        tryVerify(() => (entry = list.itemAtIndex(row)) !== null)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible)
        compare(box.currentValue, data.value)
        compare(Number(Config.logLevel()), data.value)
    }

    // The language changes the names of the levels, not the level.
    function test_languageSwitchKeepsTheLogLevel() {
        Config.setLogLevel(20000)
        reopen()
        const box = field("logLevelBox")
        compare(box.currentText, "info")
        field("languageBox").currentIndex = 1
        tryCompare(box, "currentText", "сведения")
        compare(Number(Config.logLevel()), 20000)
        field("languageBox").currentIndex = 0
        tryCompare(box, "currentText", "info")
        compare(Number(Config.logLevel()), 20000)
    }

    // The sound devices' boxes show their entries in the language chosen.
    function test_soundDevicesFollowTheLanguage_data() {
        return [
            { tag: "microphone", box: "microphoneBox" },
            { tag: "speakers", box: "playbackBox" },
            { tag: "driver", box: "audioApiBox" },
            { tag: "cable input", box: "vacInputBox" }
        ]
    }

    function test_soundDevicesFollowTheLanguage(data) {
        const box = field(data.box)
        compare(box.displayText, "disabled")
        field("languageBox").currentIndex = 1
        tryCompare(box, "displayText", "отключено")
        field("languageBox").currentIndex = 0
        tryCompare(box, "displayText", "disabled")
    }

    // What the TCI server reports of its listening.
    function test_tciServerStateShown_data() {
        return [
            { tag: "not yet", update: [], text: "TCI server: not started yet" },
            { tag: "listening", update: [true, 40001, ""], text: "TCI server: listening on port 40001" },
            { tag: "port busy", update: [false, 40001, "The bound address is already in use"],
              text: "TCI server: cannot listen on port 40001 (The bound address is already in use)" }
        ]
    }

    function test_tciServerStateShown(data) {
        if (data.update.length > 0)
            app.tciState.update(data.update[0], data.update[1], data.update[2])
        compare(field("tciStateText").text, data.text)
    }

    function luminance(c) {
        const linear = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }

    function contrast(a, b) {
        const la = luminance(a)
        const lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // Every entry of a list that drops down, the current one too, can be read in both themes.
    function test_dropDownEntriesReadable_data() {
        const rows = []
        for (const theme of ["default", "alternate"]) {
            for (const box of ["logLevelBox", "themeBox", "languageBox", "audioApiBox"])
                rows.push({ tag: theme + ", " + box, theme: theme, box: box })
        }
        return rows
    }

    function test_dropDownEntriesReadable(data) {
        ThemeManager.setCurrent(data.theme)
        const box = field(data.box)
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        for (let row = 0; row < box.count; ++row) {
            let entry = null
            tryVerify(() => (entry = list.itemAtIndex(row)) !== null)
            // The entry's text: the whole content of a plain entry, the name beside the flag.
            const text = findChild(entry, "languageEntryText") || entry.contentItem
            verify(text && text.color !== undefined, "the entry's text")
            const under = entry.background && entry.background.visible ? entry.background.color : box.popup.background.color
            const ratio = contrast(text.color, under)
            verify(ratio >= 4.5, row + ": " + text.text + " " + text.color + " on " + under + ", " + ratio.toFixed(2))
        }
        keyClick(Qt.Key_Escape)
    }

    function test_logLevelStartsAtStoredLevel() {
        Config.setLogLevel(40000)
        reopen()
        compare(field("logLevelBox").currentText, "error")
        compare(Number(Config.logLevel()), 40000)
    }
}
