import QtQuick
import QtTest
import BackendInterface
import content

// The panel worked from the keyboard: typing a frequency, tuning by steps, push to talk on
// Space, the shortcuts, the keyboard's focus, and the mouse on the digits.
TestCase {
    id: testCase
    name: "Keyboard"
    when: windowShown

    property var app: null
    property var sent: []

    readonly property var requestSignals: [
        "changeFreqVfoA", "changeFreqVfoB", "splitOn", "splitOff", "ab", "modulation", "band", "txOn", "txOff"
    ]

    Component {
        id: appComponent
        App {}
    }

    function init() {
        verify(panelLanguage.use("en"))
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        for (const name of requestSignals) {
            const signalName = name
            app.requests[signalName].connect(function () {
                sent.push({ name: signalName, args: Array.prototype.slice.call(arguments) })
            })
        }
        tryVerify(() => app.visible)
        waitForRendering(app.panel)
        app.reports.connectOn()
        app.reports.turnOn()
        app.reports.changeFreqVfoA(7074000)
        app.reports.changeFreqVfoB(10136000)
        app.reports.step(RadioInterface.Step1k)
        app.reports.modulation(RadioInterface.USB)
        app.requestActivate()
        tryVerify(() => KeyboardFocus.window === app)
        tryVerify(() => app.panel.vfoA.activeFocus)
        sent = []
    }

    function cleanup() {
        panelLanguage.use("en")
        ThemeManager.setCurrent("default")
    }

    function sentNames() {
        return sent.map(entry => entry.name)
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    // --- Typing a frequency ---------------------------------------------------------------------

    function test_typedFrequency_data() {
        return [
            { tag: "kHz", typed: "14074", key: Qt.Key_Return, result: 14074000 },
            { tag: "MHz", typed: "14.074", key: Qt.Key_Return, result: 14074000 },
            { tag: "MHz with a comma", typed: "7,1", key: Qt.Key_Enter, result: 7100000 },
            { tag: "kHz with a fraction", typed: "14074.5", key: Qt.Key_Return, result: 14074500 },
            { tag: "70 cm in MHz", typed: "432.1", key: Qt.Key_Return, result: 432100000 },
            { tag: "137 kHz", typed: "137", key: Qt.Key_Return, result: 137000 },
            { tag: "typo mended", typed: "14075", backspaces: 1, more: "4", key: Qt.Key_Return, result: 14074000 },
            { tag: "Escape drops it", typed: "14074", key: Qt.Key_Escape },
            { tag: "zero is no frequency", typed: "0", key: Qt.Key_Return, stays: true },
            { tag: "above the display", typed: "1000000", key: Qt.Key_Return, stays: true }
        ]
    }

    function test_typedFrequency(row) {
        const vfo = app.panel.vfoA
        type(row.typed)
        for (let i = 0; i < (row.backspaces || 0); ++i)
            keyClick(Qt.Key_Backspace)
        type(row.more || "")
        verify(vfo.entryText.indexOf(row.typed.substring(0, row.typed.length - (row.backspaces || 0))) === 0)
        compare(sentNames(), [], "nothing goes out while typing")
        keyClick(row.key)
        if (row.result !== undefined) {
            compare(vfo.value, row.result)
            compare(sentNames(), ["changeFreqVfoA"])
            compare(sent[0].args[0], row.result)
            compare(vfo.entry, "")
        } else if (row.stays) {
            compare(vfo.value, 7074000)
            compare(sentNames(), [])
            compare(vfo.entry, row.typed, "the entry waits to be mended")
            keyClick(Qt.Key_Escape)
            compare(vfo.entry, "")
        } else {
            compare(vfo.value, 7074000)
            compare(sentNames(), [])
            compare(vfo.entry, "")
        }
    }

    function test_entryShowsItsUnit() {
        type("14074")
        compare(app.panel.vfoA.entryText, "14074\u2009kHz")
        keyClick(Qt.Key_Escape)
        type("14.074")
        compare(app.panel.vfoA.entryText, "14.074\u2009MHz")
    }

    function test_tabGoesToVfoB() {
        keyClick(Qt.Key_Tab)
        verify(app.panel.vfoB.activeFocus)
        verify(findChild(app.panel.vfoB, "focusFrame").visible, "the focus shows")
        verify(!findChild(app.panel.vfoA, "focusFrame").visible)
        type("7.074")
        keyClick(Qt.Key_Return)
        compare(sentNames(), ["changeFreqVfoB"])
        compare(sent[0].args[0], 7074000)
        compare(app.panel.vfoA.value, 7074000)
        keyClick(Qt.Key_Tab)
        verify(app.panel.vfoA.activeFocus)
        verify(findChild(app.panel.vfoA, "focusFrame").visible)
    }

    function test_leavingTheDisplayDropsTheEntry() {
        type("21")
        keyClick(Qt.Key_Tab)
        compare(app.panel.vfoA.entry, "")
        compare(sentNames(), [])
    }

    // --- Tuning by steps ------------------------------------------------------------------------

    function test_stepKeys_data() {
        return [
            { tag: "up a step", key: Qt.Key_Up, from: 7074123, result: 7075000 },
            { tag: "down a step", key: Qt.Key_Down, from: 7074123, result: 7074000 },
            { tag: "up ten steps", key: Qt.Key_PageUp, from: 7074000, result: 7084000 },
            { tag: "down ten steps", key: Qt.Key_PageDown, from: 7074500, result: 7065000 },
            { tag: "never below zero", key: Qt.Key_PageDown, from: 3000, result: 0 },
            { tag: "no step, no tuning", key: Qt.Key_Up, from: 7074123, noStep: true, result: 7074123 }
        ]
    }

    function test_stepKeys(row) {
        if (row.noStep)
            app.panel.step = 0
        app.reports.changeFreqVfoA(row.from)
        sent = []
        keyClick(row.key)
        compare(app.panel.vfoA.value, row.result)
        compare(sentNames(), row.result === row.from ? [] : ["changeFreqVfoA"])
    }

    function test_stepKeysTuneVfoB() {
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Up)
        compare(app.panel.vfoB.value, 10137000)
        compare(app.panel.vfoA.value, 7074000)
    }

    // --- Push to talk ---------------------------------------------------------------------------

    function test_spaceTransmitsWhileHeld() {
        keyPress(Qt.Key_Space)
        compare(sentNames(), ["txOn"])
        // The keyboard repeats a held key: nothing more goes out.
        keyPress(Qt.Key_Space, Qt.NoModifier, -1)
        keyRelease(Qt.Key_Space)
        compare(sentNames(), ["txOn", "txOff"])
    }

    function test_leavingThePanelStopsTransmitting() {
        keyPress(Qt.Key_Space)
        compare(sentNames(), ["txOn"])
        // Another window takes the keyboard: the key is let go where the panel cannot see it.
        app.openSettings()
        tryVerify(() => KeyboardFocus.window === app.settingsWindow)
        compare(sentNames(), ["txOn", "txOff"])
    }

    function test_linkLossStopsTransmitting() {
        keyPress(Qt.Key_Space)
        app.reports.connectOff()
        compare(sentNames(), ["txOn", "txOff"])
        keyRelease(Qt.Key_Space)
        compare(sentNames(), ["txOn", "txOff"])
    }

    function test_pttButton() {
        const ptt = app.panel.pttButton
        mousePress(ptt)
        compare(sentNames(), ["txOn"])
        mouseRelease(ptt)
        compare(sentNames(), ["txOn", "txOff"])
        // It lights while the radio reports transmitting.
        verify(!ptt.checked)
        app.reports.txOn()
        verify(ptt.checked)
        app.reports.txOff()
        verify(!ptt.checked)
    }

    function test_digitsNeverTransmit() {
        const vfo = app.panel.vfoA
        mouseClick(vfo, 40, vfo.height / 2)
        mouseDoubleClickSequence(vfo, 40, vfo.height / 2)
        mousePress(vfo, 60, vfo.height / 2)
        mouseRelease(vfo, 60, vfo.height / 2)
        compare(sentNames(), [])
        // A click gives the display the keyboard.
        mouseClick(app.panel.vfoB)
        verify(app.panel.vfoB.activeFocus)
        compare(sentNames(), [])
    }

    // --- Shortcuts ------------------------------------------------------------------------------

    function test_shortcuts_data() {
        return [
            { tag: "band up", key: Qt.Key_B, expect: "band", args: [RadioInterface.Band30] },
            { tag: "band down", key: Qt.Key_B, modifiers: Qt.ShiftModifier, expect: "band", args: [RadioInterface.Band80] },
            { tag: "band up, Cyrillic layout", key: 0x418, text: "и", expect: "band", args: [RadioInterface.Band30] },
            { tag: "next mode", key: Qt.Key_M, expect: "modulation", args: [RadioInterface.CW] },
            { tag: "previous mode", key: Qt.Key_M, modifiers: Qt.ShiftModifier, expect: "modulation", args: [RadioInterface.LSB] },
            { tag: "next mode, Cyrillic layout", key: 0x42C, text: "ь", expect: "modulation", args: [RadioInterface.CW] },
            { tag: "A/B", key: Qt.Key_A, expect: "ab", args: [] },
            { tag: "A/B, Cyrillic layout", key: 0x424, text: "ф", expect: "ab", args: [] },
            { tag: "split on", key: Qt.Key_S, expect: "splitOn", args: [] },
            { tag: "split off", key: Qt.Key_S, split: true, expect: "splitOff", args: [] },
            { tag: "split, Cyrillic layout", key: 0x42B, text: "ы", expect: "splitOn", args: [] }
        ]
    }

    function test_shortcuts(row) {
        if (row.split)
            app.reports.splitOn()
        app.reports.band(RadioInterface.Band40)
        if (row.text)
            layoutKeys.click(app, row.key, row.text)
        else
            keyClick(row.key, row.modifiers || Qt.NoModifier)
        compare(sentNames(), [row.expect])
        compare(sent[0].args, row.args)
    }

    function test_bandKeysOutsideEveryBand_data() {
        return [
            { tag: "up from 25 MHz", freq: 25000000, modifiers: Qt.NoModifier, band: RadioInterface.Band10 },
            { tag: "down from 25 MHz", freq: 25000000, modifiers: Qt.ShiftModifier, band: RadioInterface.Band12 },
            { tag: "nothing below 160 m", freq: 1000000, modifiers: Qt.ShiftModifier }
        ]
    }

    function test_bandKeysOutsideEveryBand(row) {
        app.reports.band(RadioInterface.Band20)
        app.reports.changeFreqVfoA(row.freq)
        sent = []
        keyClick(Qt.Key_B, row.modifiers)
        if (row.band === undefined) {
            compare(sentNames(), [])
        } else {
            compare(sentNames(), ["band"])
            compare(sent[0].args[0], row.band)
        }
    }

    function test_keysWantTheRadioOn() {
        app.reports.turnOff()
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_M)
        keyClick(Qt.Key_S)
        keyPress(Qt.Key_Space)
        keyRelease(Qt.Key_Space)
        type("14074")
        keyClick(Qt.Key_Return)
        compare(sentNames(), [])
    }

    // The keys do the same whatever the look and the language of the panel.
    function test_keysInBothThemesAndLanguages_data() {
        return [
            { tag: "default, English", theme: "default", locale: "en" },
            { tag: "alternate, Russian", theme: "alternate", locale: "ru_RU" }
        ]
    }

    function test_keysInBothThemesAndLanguages(row) {
        ThemeManager.setCurrent(row.theme)
        verify(panelLanguage.use(row.locale))
        verify(findChild(app.panel.vfoA, "focusFrame").visible)
        type("21.074")
        keyClick(Qt.Key_Return)
        keyPress(Qt.Key_Space)
        keyRelease(Qt.Key_Space)
        keyClick(Qt.Key_M)
        compare(sentNames(), ["changeFreqVfoA", "txOn", "txOff", "modulation"])
        compare(sent[0].args[0], 21074000)
        compare(app.panel.vfoA.text, "021.074.000")
    }

    // The tool tip over VFO A would cover the power reading while transmitting.
    function test_noVfoTipWhileTransmitting() {
        const vfo = app.panel.vfoA
        app.reports.txOn()
        mouseMove(vfo, vfo.width / 2, vfo.height / 2)
        wait(Constants.toolTipDelay + 300)
        compare(findChild(vfo, "toolTip"), null)
        app.reports.txOff()
        mouseMove(vfo, vfo.width / 2 + 3, vfo.height / 2)
        tryVerify(() => findChild(vfo, "toolTip") !== null)
    }
}
