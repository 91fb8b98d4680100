import QtQuick
import QtTest
import BackendInterface
import content

// The main window with its panel: what the radio's reports show and what the operator's clicks
// ask for.
TestCase {
    id: testCase
    name: "Panel"
    when: windowShown

    property var app: null
    property var sent: []

    readonly property var requestSignals: [
        "turnOn", "turnOff", "changeFreqVfoA", "changeFreqVfoB", "attOn", "attOff", "preOn", "preOff",
        "splitOn", "splitOff", "ab", "aTob", "step", "modulation", "band", "antenna", "microphoneOff",
        "microphoneOn", "volumeOff", "volumeOn", "txOn", "txOff", "saveLogs"
    ]

    Component {
        id: appComponent
        App {}
    }

    function init() {
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        sent = []
        for (const name of requestSignals) {
            const signalName = name
            app.requests[signalName].connect(function () {
                sent.push({ name: signalName, args: Array.prototype.slice.call(arguments) })
            })
        }
        tryVerify(() => app.visible)
        waitForRendering(app.panel)
    }

    function cleanup() {
        panelLanguage.use("en")
        ThemeManager.setCurrent("default")
    }

    function button(name) {
        const found = findChild(app.panel, name)
        verify(found, "no control " + name)
        return found
    }

    function powerOn() {
        app.reports.connectOn()
        app.reports.turnOn()
        compare(app.panel.state, "PowerOn")
        sent = []
    }

    function sentNames() {
        return sent.map(entry => entry.name)
    }

    // --- States ---------------------------------------------------------------------------------

    function test_startsUnconnected() {
        compare(app.panel.state, "unconnected")
        verify(app.panel.overlay.visible)
        verify(!app.panel.powerButton.enabled)
        verify(!app.panel.cwButton.enabled)
        verify(!app.panel.logButton.enabled)
        verify(!button("mode_AM").enabled)
        compare(app.panel.step, 0)
        compare(app.panel.micSlider.value, Config.micLevel)
        compare(app.panel.soundSlider.value, Config.playbackLevel)
    }

    function test_linkAndPower_data() {
        return [
            { tag: "link up, radio was off", reports: ["connectOn"], state: "PowerOff" },
            { tag: "link up, radio on", reports: ["connectOn", "turnOn"], state: "PowerOn" },
            { tag: "radio off again", reports: ["connectOn", "turnOn", "turnOff"], state: "PowerOff" },
            { tag: "link lost", reports: ["connectOn", "turnOn", "connectOff"], state: "unconnected" },
            { tag: "link back while on", reports: ["connectOn", "turnOn", "connectOff", "connectOn"], state: "PowerOn" },
            { tag: "link back while off", reports: ["connectOn", "turnOn", "turnOff", "connectOff", "connectOn"], state: "PowerOff" }
        ]
    }

    function test_linkAndPower(row) {
        for (const report of row.reports)
            app.reports[report]()
        compare(app.panel.state, row.state)
        compare(app.panel.overlay.visible, row.state === "unconnected")
        const on = row.state === "PowerOn"
        compare(button("mode_USB").enabled, on)
        compare(button("band_20").enabled, on)
        compare(button("step_1K").enabled, on)
        compare(app.panel.vfoA.enabled, on)
        compare(app.panel.valcoder.enabled, on)
        compare(app.panel.attButton.enabled, on)
        compare(app.panel.powerButton.enabled, row.state !== "unconnected")
        const image = { unconnected: "pwr_disabled.svg", PowerOff: "pwr_off.svg", PowerOn: "pwr_on.svg" }[row.state]
        verify(String(app.panel.powerButton.source).endsWith(image), String(app.panel.powerButton.source))
    }

    function test_linkResetsTransmitMeters() {
        powerOn()
        app.reports.power_meter(80)
        app.reports.swr_meter(2.5)
        app.reports.connectOff()
        compare(app.panel.powerValue, 0)
        compare(app.panel.swrValue, 1.0)
    }

    // Without the link the transmitter's state is unknown: receive at once, the meters empty.
    function test_linkLostShowsReceive() {
        powerOn()
        app.reports.txOn()
        app.reports.power_meter(80)
        app.reports.swr_meter(2.5)
        app.reports.connectOff()
        compare(app.panel.valcoder.state, "recive")
        compare(findChild(app.panel.valcoder, "label").text, "RX")
        compare(app.panel.powerValue, 0)
        compare(app.panel.swrValue, 1.0)
        // Back: receive until the box reports otherwise.
        app.reports.connectOn()
        compare(app.panel.valcoder.state, "recive")
    }

    // Why the client switched the transmitter off by itself, until the next transmission.
    function test_transmitReleasedShownUntilNextTransmission_data() {
        return [
            { tag: "time-out", why: RadioInterface.TransmitTimedOut, seconds: 180,
              text: "TX time-out: the transmitter was switched off after 3 min" },
            { tag: "short time-out", why: RadioInterface.TransmitTimedOut, seconds: 2,
              text: "TX time-out: the transmitter was switched off after 2 s" },
            { tag: "left on", why: RadioInterface.TransmitLeftOn, seconds: 0,
              text: "The box was still transmitting: switched off" }
        ]
    }

    function test_transmitReleasedShownUntilNextTransmission(data) {
        powerOn()
        const note = app.panel.transmitNote
        verify(!note.visible)
        app.reports.txOn()
        app.reports.transmitReleased(data.why, data.seconds)
        app.reports.txOff()
        verify(note.visible)
        compare(note.text, data.text)
        // It stays over a lost link, and follows the language.
        app.reports.connectOff()
        app.reports.connectOn()
        verify(note.visible)
        verify(panelLanguage.use("ru_RU"))
        verify(note.text !== data.text && note.text.length > 0, note.text)
        verify(panelLanguage.use("en"))
        compare(note.text, data.text)
        app.reports.txOn()
        verify(!note.visible)
    }

    function test_reports_data() {
        return [
            { tag: "mode USB", report: "modulation", args: [RadioInterface.USB], checked: ["mode_USB"], unchecked: ["mode_LSB", "mode_CW"] },
            { tag: "unknown mode checks none", report: "modulation", args: [RadioInterface.UNKN], unchecked: ["mode_AM", "mode_LSB", "mode_USB", "mode_CW", "mode_NFM", "mode_FM"] },
            { tag: "band 20 m", report: "band", args: [RadioInterface.Band20], checked: ["band_20"], unchecked: ["band_40"] },
            { tag: "band 70 cm", report: "band", args: [RadioInterface.Band70], checked: ["band_0.7"] },
            { tag: "band not on a button", report: "band", args: [RadioInterface.Band60], unchecked: ["band_20", "band_160", "band_0.7"] },
            { tag: "step 1 kHz", report: "step", args: [RadioInterface.Step1k], checked: ["step_1K"], unchecked: ["step_100"], step: 1000 },
            { tag: "step 9 kHz", report: "step", args: [RadioInterface.Step9k], checked: ["step_9K"], step: 9000 },
            { tag: "antenna 3", report: "antenna", args: [RadioInterface.A3], checked: ["antenna_3"], unchecked: ["antenna_1", "antenna_A"] },
            { tag: "automatic antenna", report: "antenna", args: [RadioInterface.AUTO_ON], checked: ["antenna_A"] },
            { tag: "ATT on", report: "attOn", args: [], checked: ["attButton"] },
            { tag: "PRE on", report: "preOn", args: [], checked: ["preButton"] },
            { tag: "split on", report: "splitOn", args: [], checked: ["splitButton"] }
        ]
    }

    function test_reports(row) {
        powerOn()
        app.reports[row.report].apply(null, row.args)
        for (const name of (row.checked || []))
            verify(button(name).checked, name + " checked")
        for (const name of (row.unchecked || []))
            verify(!button(name).checked, name + " unchecked")
        if (row.step !== undefined)
            compare(app.panel.step, row.step)
    }

    // A band is lit only while VFO A lies in it; outside every band none is.
    function test_bandLitOnlyInItsBand_data() {
        return [
            { tag: "20 m reported, in it", band: RadioInterface.Band20, freq: 14074000, lit: "band_20" },
            { tag: "20 m reported, tuned to 25 MHz", band: RadioInterface.Band20, freq: 25000000, lit: "" },
            { tag: "40 m reported, tuned to 30 m", band: RadioInterface.Band40, freq: 10136000, lit: "band_30" },
            { tag: "70 cm", band: RadioInterface.Band70, freq: 432174000, lit: "band_0.7" },
            { tag: "no frequency yet: the report", band: RadioInterface.Band17, freq: 0, lit: "band_17" }
        ]
    }

    function test_bandLitOnlyInItsBand(row) {
        powerOn()
        app.reports.band(row.band)
        app.reports.changeFreqVfoA(row.freq)
        const bands = ["160", "80", "40", "30", "20", "17", "15", "12", "10", "6", "2", "0.7"]
        for (const band of bands)
            compare(button("band_" + band).checked, "band_" + band === row.lit, "band_" + band)
    }

    function test_offReportsUncheck_data() {
        return [
            { tag: "ATT", on: "attOn", off: "attOff", name: "attButton" },
            { tag: "PRE", on: "preOn", off: "preOff", name: "preButton" },
            { tag: "split", on: "splitOn", off: "splitOff", name: "splitButton" },
            { tag: "automatic antenna", on: "antenna", off: "antenna", onArgs: [RadioInterface.AUTO_ON], offArgs: [RadioInterface.AUTO_OFF], name: "antenna_A" }
        ]
    }

    function test_offReportsUncheck(row) {
        powerOn()
        app.reports[row.on].apply(null, row.onArgs || [])
        verify(button(row.name).checked)
        app.reports[row.off].apply(null, row.offArgs || [])
        verify(!button(row.name).checked)
    }

    function test_antennaReports() {
        powerOn()
        app.reports.antenna(RadioInterface.A5)
        app.reports.antenna(RadioInterface.AUTO_ON)
        verify(button("antenna_5").checked, "the automatic mode keeps the selected antenna")
        verify(!button("antenna_5").enabled, "antennas are chosen by the switcher while automatic")
        app.reports.antenna(RadioInterface.AUTO_OFF)
        verify(button("antenna_5").checked)
        verify(button("antenna_5").enabled)
        app.reports.antenna(RadioInterface.A_OFF_ALL)
        for (let n = 1; n <= 8; ++n)
            verify(!button("antenna_" + n).checked)
    }

    function test_frequencyReportsAreShownAndEchoed() {
        powerOn()
        app.reports.changeFreqVfoA(7074000)
        app.reports.changeFreqVfoB(14074000)
        compare(app.panel.vfoA.text, "007.074.000")
        compare(app.panel.vfoB.text, "014.074.000")
        compare(sent.length, 2)
        compare(sent[0].name, "changeFreqVfoA")
        compare(sent[0].args[0], 7074000)
        compare(sent[1].name, "changeFreqVfoB")
        compare(sent[1].args[0], 14074000)
    }

    function test_transmitAndMeters() {
        powerOn()
        app.reports.s_meter(70)
        compare(app.panel.sMeterValue, 70)
        app.reports.txOn()
        compare(app.panel.valcoder.state, "transmit")
        compare(findChild(app.panel.valcoder, "label").text, "TX")
        verify(String(findChild(app.panel.valcoder, "knob").source).endsWith("icons/Dimmer_red.png"))
        compare(app.panel.sMeterValue, 0)
        app.reports.power_meter(55)
        app.reports.swr_meter(1.5)
        fuzzyCompare(app.panel.powerMeter.fillRatio, 0.75, 0.0001)
        fuzzyCompare(app.panel.swrMeter.fillRatio, 0.2, 0.0001)
        app.reports.txOff()
        compare(app.panel.valcoder.state, "recive")
        compare(findChild(app.panel.valcoder, "label").text, "RX")
        compare(app.panel.powerValue, 0)
        compare(app.panel.swrValue, 0)
    }

    // The S-meter shows a reading only while receiving over a live link.
    function test_sMeterRests_data() {
        return [
            { tag: "transmitting", before: ["txOn"], reading: 55, shown: 0 },
            { tag: "receiving again", before: ["txOn", "txOff"], reading: 55, shown: 55 },
            { tag: "link lost", after: ["signalLevel", RadioInterface.None], shown: 0 },
            { tag: "link poor but there", after: ["signalLevel", RadioInterface.Bad], shown: 70 },
            { tag: "connection dropped", after: ["connectOff"], shown: 0 }
        ]
    }

    function test_sMeterRests(row) {
        powerOn()
        app.reports.signalLevel(RadioInterface.Good)
        app.reports.s_meter(70)
        for (const report of (row.before || []))
            app.reports[report]()
        if (row.reading !== undefined)
            app.reports.s_meter(row.reading)
        if (row.after)
            app.reports[row.after[0]].apply(null, row.after.slice(1))
        compare(app.panel.sMeterValue, row.shown)
    }

    // A steady signal repeats the same reading 25 times a second; with nothing to redraw, the
    // window must not render frame after frame.
    function test_steadySMeterLeavesWindowIdle() {
        powerOn()
        app.reports.s_meter(42)
        waitForRendering(app.panel)
        let frames = 0
        const countFrame = () => ++frames
        app.afterAnimating.connect(countFrame)
        for (let i = 0; i < 8; ++i) {
            app.reports.s_meter(42)
            wait(40)
        }
        app.afterAnimating.disconnect(countFrame)
        compare(frames, 0)
    }

    function test_linkQuality_data() {
        return [
            { tag: "excelent", level: RadioInterface.Excelent, icon: "icons/link_excelent.svg" },
            { tag: "good", level: RadioInterface.Good, icon: "icons/link_good.svg" },
            { tag: "mid", level: RadioInterface.Mid, icon: "icons/link_mid.svg" },
            { tag: "bad", level: RadioInterface.Bad, icon: "icons/link_bad.svg" },
            { tag: "none", level: RadioInterface.None, icon: "icons/link_none.svg" }
        ]
    }

    function test_linkQuality(row) {
        if (row.level === RadioInterface.None)
            app.reports.signalLevel(RadioInterface.Good)
        app.reports.signalLevel(row.level)
        compare(app.panel.signalLevel.state, row.tag)
        verify(String(app.panel.signalLevel.children[0].source).endsWith(row.icon))
    }

    // The link icon's tool tip and the pop-up a click opens carry the figures the link reported,
    // in the panel's language, and drop them when the link is gone.
    function test_linkFiguresInToolTip_data() {
        return [
            { tag: "English", locale: "en",
              text: "Signal level\nRound trip: 44 ms\nLoss: 1.50 %\nJitter: 2.3 ms\nJitter buffer: 46 ms\n"
                    + "Receive / transmit: 40 / 38 kbit/s\nClock offset: -25 ms" },
            { tag: "Russian", locale: "ru_RU",
              text: "Качество связи\nЗадержка туда и обратно: 44 мс\nПотери: 1.50 %\nДжиттер: 2.3 мс\n"
                    + "Буфер джиттера: 46 мс\nПриём / передача: 40 / 38 кбит/с\nСдвиг часов: -25 мс" }
        ]
    }

    function test_linkFiguresInToolTip(row) {
        verify(panelLanguage.use(row.locale))
        const link = app.panel.signalLevel
        const figures = { roundTripMs: 44, lossPercent: 1.5, jitterMs: 2.3, bufferDepthMs: 46, rxKbps: 40,
                          txKbps: 38, clockOffsetMs: -25 }
        // Figures before the link is known to be up are not shown.
        app.reports.linkFigures(figures)
        compare(link.figuresText, "")
        app.reports.signalLevel(RadioInterface.Good)
        app.reports.linkFigures(figures)
        compare(link.fullText, row.text)

        mouseMove(link, 5, 5)
        let tip = null
        tryVerify(() => (tip = findChild(link, "toolTip")) !== null)
        compare(tip.text, row.text)
        mouseClick(link)
        tryVerify(() => link.figuresPopup.opened)
        compare(link.figuresPopup.contentItem.text, row.text)
        // The next second's figures replace them where they are shown.
        figures.roundTripMs = 50
        app.reports.linkFigures(figures)
        verify(link.figuresPopup.contentItem.text.indexOf("50") > 0)

        app.reports.signalLevel(RadioInterface.None)
        compare(link.figuresText, "")
        compare(link.figuresPopup.contentItem.text, link.toolTipText)
        mouseClick(link)
        tryVerify(() => !link.figuresPopup.visible)
        panelLanguage.use("en")
    }

    function test_infoMessage() {
        app.reports.infoMessage("Radio is busy")
        tryVerify(() => app.infoWindow.visible)
        compare(findChild(app.infoWindow.contentItem, "infoText").text, "Radio is busy")
        verify(app.infoWindow.width >= findChild(app.infoWindow.contentItem, "infoText").width + 20)
        app.infoWindow.close()
    }

    // A refused login shows why; once the box takes the login, the message has had its day.
    function test_loginErrorGoesOnceLoggedIn() {
        app.reports.connectOff()
        app.reports.infoMessage("Authorisation error. Wrong user or password")
        tryVerify(() => app.infoWindow.visible)
        app.reports.connectOn()
        tryVerify(() => !app.infoWindow.visible)
        // A message while the box is there stays until it is read.
        app.reports.infoMessage("Received logs. /tmp/box.tar")
        tryVerify(() => app.infoWindow.visible)
        app.reports.connectOn()
        wait(50)
        verify(app.infoWindow.visible)
        app.infoWindow.close()
    }

    function test_profileButtonIsNotOffered() {
        verify(!app.panel.profileButton.visible)
    }

    // Without a box to reach, the veil says where to set one.
    function test_overlayLeadsToTheSettings_data() {
        return [
            { tag: "no address", address: "", hint: "No remote box address is set: enter the address and login in the settings." },
            { tag: "address set", address: "10.0.0.7", hint: "Looking for the remote box at 10.0.0.7, port 6991. Its address and login are in the settings." }
        ]
    }

    function test_overlayLeadsToTheSettings(row) {
        const address = Config.address
        const port = Config.tcpPort
        Config.address = row.address
        Config.tcpPort = 6991
        const overlay = app.panel.overlay
        verify(overlay.visible)
        compare(findChild(overlay, "overlayMessage").text, "Not connected to\nthe remote box")
        compare(findChild(overlay, "overlayHint").text, row.hint)
        mouseClick(findChild(overlay, "overlaySettingsButton"))
        tryVerify(() => app.settingsWindow !== null && app.settingsWindow.visible)
        app.settingsWindow.close()
        Config.address = address
        Config.tcpPort = port
    }

    function test_toolTipsFollowTheMouse() {
        powerOn()
        const lsb = button("mode_LSB")
        verify(!findChild(lsb, "toolTip"), "no tool tip before the mouse comes")
        mouseMove(lsb, 10, 10)
        let tip = null
        tryVerify(() => (tip = findChild(lsb, "toolTip")) !== null)
        compare(tip.text, "lower sideband")
        compare(tip.delay, Constants.toolTipDelay)
        compare(tip.timeout, Constants.toolTipTimeout)
        mouseMove(app.panel, 300, 590)
        tryVerify(() => findChild(lsb, "toolTip") === null)
    }

    // --- Requests -------------------------------------------------------------------------------

    function test_clicks_data() {
        return [
            { tag: "power while on", control: "powerButton", expect: "turnOff" },
            { tag: "power while off", setup: ["turnOff"], control: "powerButton", expect: "turnOn" },
            { tag: "ATT off", control: "attButton", expect: "attOn" },
            { tag: "ATT on", setup: ["attOn"], control: "attButton", expect: "attOff" },
            { tag: "PRE off", control: "preButton", expect: "preOn" },
            { tag: "PRE on", setup: ["preOn"], control: "preButton", expect: "preOff" },
            { tag: "split off", control: "splitButton", expect: "splitOn" },
            { tag: "split on", setup: ["splitOn"], control: "splitButton", expect: "splitOff" },
            { tag: "A/B", control: "abButton", expect: "ab" },
            { tag: "A=B", control: "aTobButton", expect: "aTob" },
            { tag: "mode CW", control: "mode_CW", expect: "modulation", args: [RadioInterface.CW] },
            { tag: "mode NFM", control: "mode_NFM", expect: "modulation", args: [RadioInterface.NFM] },
            { tag: "step 50", control: "step_50", expect: "step", args: [RadioInterface.Step50] },
            { tag: "band 40", control: "band_40", expect: "band", args: [RadioInterface.Band40] },
            { tag: "band 70 cm", control: "band_0.7", expect: "band", args: [RadioInterface.Band70] },
            { tag: "checked band is sent again", setupBand: RadioInterface.Band40, control: "band_40", expect: "band", args: [RadioInterface.Band40] },
            { tag: "antenna 7", control: "antenna_7", expect: "antenna", args: [RadioInterface.A7] },
            { tag: "automatic antenna on", control: "antenna_A", expect: "antenna", args: [RadioInterface.AUTO_ON] },
            { tag: "automatic antenna off", setupAntenna: RadioInterface.AUTO_ON, control: "antenna_A", expect: "antenna", args: [RadioInterface.AUTO_OFF] }
        ]
    }

    function test_clicks(row) {
        powerOn()
        for (const report of (row.setup || []))
            app.reports[report]()
        if (row.setupBand !== undefined)
            app.reports.band(row.setupBand)
        if (row.setupAntenna !== undefined)
            app.reports.antenna(row.setupAntenna)
        const wasChecked = button(row.control).checked === true
        sent = []
        mouseClick(button(row.control))
        compare(sentNames(), [row.expect])
        if (row.args)
            compare(sent[0].args, row.args)
        compare(button(row.control).checked === true, wasChecked, "a click never changes what the button shows")
    }

    function test_checkedButtonsSendNothing_data() {
        return [
            { tag: "mode", report: "modulation", value: RadioInterface.LSB, control: "mode_LSB" },
            { tag: "step", report: "step", value: RadioInterface.Step100, control: "step_100" },
            { tag: "antenna", report: "antenna", value: RadioInterface.A2, control: "antenna_2" }
        ]
    }

    function test_checkedButtonsSendNothing(row) {
        powerOn()
        app.reports[row.report](row.value)
        verify(button(row.control).checked)
        sent = []
        mouseClick(button(row.control))
        compare(sentNames(), [])
    }

    function test_disabledControlsSendNothing() {
        app.reports.connectOn()
        compare(app.panel.state, "PowerOff")
        sent = []
        mouseClick(button("mode_AM"))
        mouseClick(button("band_20"))
        mouseClick(app.panel.attButton)
        compare(sentNames(), [])
    }

    function test_muteButtons() {
        mouseClick(app.panel.soundButton)
        mouseClick(app.panel.micButton)
        compare(sentNames(), ["volumeOff", "microphoneOff"])
        compare(app.panel.soundButton.state, "off")
        mouseClick(app.panel.soundButton)
        mouseClick(app.panel.micButton)
        compare(sentNames(), ["volumeOff", "microphoneOff", "volumeOn", "microphoneOn"])
        mouseClick(app.panel.soundButton, 5, 5, Qt.RightButton)
        compare(sent.length, 4, "only a left click toggles")
    }

    function test_slidersWriteSettings() {
        app.panel.micSlider.value = 33
        app.panel.soundSlider.value = 71
        compare(Config.micLevel, 33)
        compare(Config.playbackLevel, 71)
    }

    function test_vfoWheelSendsFrequency() {
        powerOn()
        app.reports.changeFreqVfoA(7074000)
        sent = []
        const zone = Math.round(app.panel.vfoA.fontSize / 5) + 6.5 * app.panel.vfoA.zoneWidth // kHz digit
        mouseWheel(app.panel.vfoA, zone, app.panel.vfoA.height / 2, 0, 120)
        compare(sentNames(), ["changeFreqVfoA"])
        compare(sent[0].args[0], 7075000)
    }

    // --- Dial -----------------------------------------------------------------------------------

    function test_dial_data() {
        return [
            { tag: "step 0 turns but does not tune", step: 0, up: true, result: 7074123 },
            { tag: "clockwise to the next kHz", step: RadioInterface.Step1k, up: true, result: 7075000 },
            { tag: "counter-clockwise to the kHz below", step: RadioInterface.Step1k, up: false, result: 7074000 },
            { tag: "clockwise by 9 kHz raster", step: RadioInterface.Step9k, up: true, result: 7083000 }
        ]
    }

    function test_dial(row) {
        powerOn()
        if (row.step > 0)
            app.reports.step(row.step)
        compare(app.panel.step, row.step)
        app.reports.changeFreqVfoA(7074123)
        const angle = app.panel.valcoder.angle
        mouseWheel(app.panel.valcoder, 90, 90, 0, row.up ? 120 : -120)
        verify(app.panel.valcoder.angle !== angle, "the dial turns")
        compare(app.panel.vfoA.value, row.result)
    }

    function test_dialDrag_data() {
        return [
            { tag: "clockwise", from: [150, 98], to: [150, 130], signal: "valLeft" },
            { tag: "counter-clockwise", from: [150, 130], to: [150, 98], signal: "valRight" }
        ]
    }

    function test_dialDrag(row) {
        powerOn()
        const dial = app.panel.valcoder
        let left = 0
        let right = 0
        dial.valLeft.connect(() => ++left)
        dial.valRight.connect(() => ++right)
        mousePress(dial, row.from[0], row.from[1])
        mouseMove(dial, row.to[0], row.to[1])
        mouseRelease(dial, row.to[0], row.to[1])
        compare(row.signal === "valLeft" ? left : right, 1)
        compare(row.signal === "valLeft" ? right : left, 0)
    }

    function test_dialIgnoresRadialMoves() {
        powerOn()
        const dial = app.panel.valcoder
        let turns = 0
        dial.valLeft.connect(() => ++turns)
        dial.valRight.connect(() => ++turns)
        mousePress(dial, 120, 98)
        mouseMove(dial, 160, 98)
        mouseRelease(dial, 160, 98)
        compare(turns, 0)
    }

    // --- Texts ----------------------------------------------------------------------------------

    function test_languageSwitch() {
        verify(panelLanguage.use("en"))
        compare(app.panel.radioNameText.text, "No radio")
        compare(button("mode_LSB").toolTipText, "lower sideband")
        verify(panelLanguage.use("ru_RU"))
        compare(app.panel.radioNameText.text, "Трансивер не выбран")
        compare(button("mode_LSB").toolTipText, "Нижняя боковая полоса (LSB)")
        compare(button("antenna_3").toolTipText, "Включить антенну №3")
        verify(panelLanguage.use("en"))
        compare(button("band_0.7").toolTipText, "Switch to 70\u0441m band")
        compare(button("antenna_3").toolTipText, "Turn antenna \u21163")
    }

    // --- Themes ---------------------------------------------------------------------------------

    // The buttons of a box keep the same gap to its left, right and bottom borders, below the
    // title, whatever the theme's fonts; the titles use the theme's window text size.
    function test_boxesHaveEvenPadding_data() {
        return [
            { tag: "modes, default", box: "modeBox", theme: "default" },
            { tag: "steps, default", box: "stepBox", theme: "default" },
            { tag: "antennas, default", box: "antennaBox", theme: "default" },
            { tag: "modes, alternate", box: "modeBox", theme: "alternate" },
            { tag: "steps, alternate", box: "stepBox", theme: "alternate" },
            { tag: "antennas, alternate", box: "antennaBox", theme: "alternate" }
        ]
    }

    function test_boxesHaveEvenPadding(row) {
        ThemeManager.setCurrent(row.theme)
        const box = button(row.box)
        const buttons = findChild(box, "buttons")
        const title = findChild(box, "boxTitle")
        const left = buttons.x
        const right = box.width - buttons.x - buttons.width
        const bottom = box.height - buttons.y - buttons.height
        verify(left >= 4, "room at the left: " + left)
        verify(Math.abs(left - right) <= 1, "left " + left + ", right " + right)
        verify(Math.abs(left - bottom) <= 1, "left " + left + ", bottom " + bottom)
        verify(buttons.y >= title.y + title.height, "the buttons stay below the title")
        compare(title.font.pixelSize, ThemeManager.current.windowFontSize)
    }

    // A checked button looks different from an unchecked one, enabled or not, in both themes.
    function test_checkedButtonsStandOut_data() {
        const rows = []
        for (const theme of ["default", "alternate"]) {
            for (const control of ["splitButton", "mode_LSB", "antenna_3"]) {
                for (const enabled of [true, false])
                    rows.push({ tag: theme + ", " + control + (enabled ? "" : ", disabled"), theme: theme, control: control, enabled: enabled })
            }
        }
        return rows
    }

    function test_checkedButtonsStandOut(row) {
        ThemeManager.setCurrent(row.theme)
        if (row.enabled)
            powerOn()
        else
            app.reports.connectOn()
        const control = button(row.control)
        // (Copied: a colour read from a property follows the property.)
        const colours = () => [control.textColor, control.backgroundColor, control.borderColor].map(c => ({ r: c.r, g: c.g, b: c.b }))
        const unchecked = colours()
        if (row.control === "splitButton")
            app.reports.splitOn()
        else if (row.control === "mode_LSB")
            app.reports.modulation(RadioInterface.LSB)
        else
            app.reports.antenna(RadioInterface.A3)
        verify(control.checked)
        const checked = colours()
        // The largest change of any one colour, over the three channels.
        let largest = 0
        for (let i = 0; i < 3; ++i) {
            const a = unchecked[i]
            const b = checked[i]
            largest = Math.max(largest, Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b))
        }
        verify(largest >= 0.3, "checked and unchecked differ by " + largest)
    }

    function test_themeSwitchRecolours() {
        powerOn()
        app.reports.splitOn()
        const split = app.panel.splitButton
        verify(Qt.colorEqual(split.textColor, ThemeManager.current.selBtnPressed.text))
        ThemeManager.setCurrent("alternate")
        compare(ThemeManager.current.name, "alternate")
        verify(Qt.colorEqual(app.panel.color, ThemeManager.current.color2))
        verify(Qt.colorEqual(findChild(app.panel, "topBar").color, ThemeManager.current.headerColor))
        verify(Qt.colorEqual(button("band_20").textColor, ThemeManager.current.checkBtnNormal.text))
        // This theme's pressed text colour of these buttons does not parse: the normal one is used.
        verify(!ThemeManager.current.selBtnPressed.text.valid)
        verify(Qt.colorEqual(split.textColor, ThemeManager.current.selBtnNormal.text))
        ThemeManager.setCurrent("default")
        verify(Qt.colorEqual(split.textColor, ThemeManager.current.selBtnPressed.text))
    }
}
