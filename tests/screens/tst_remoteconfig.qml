import QtQuick
import QtTest
import BackendInterface
import content

// The remote box settings window opened from the panel: every field shows what the box reports,
// and only what the operator changes goes to the box, as a task of its own.
TestCase {
    id: testCase
    name: "RemoteConfig"
    when: windowShown

    // The box's command numbers of its remote settings.
    readonly property var command: ({
        Version: 0, TtyPortList: 2, TtyStopBitsList: 3, TtyParityList: 4, TtyBitsList: 5,
        TtySpeedList: 6, TtyPort: 7, TtyStopBits: 8, TtyParity: 9, TtyBits: 10, TtySpeed: 11,
        TimeoutPowerOff: 12, SoundInList: 13, SoundOutList: 14, SoundIn: 15, SoundOut: 16,
        PttByCat: 17, Rts: 18, Dtr: 19, RadioTypeList: 20, RadioType: 21, RemPinTimeOn: 23,
        SendAudioWhenTx: 26, CwLeadTime: 27, CwTailTime: 28, AudioBufLen: 29, CompressAudio: 30,
        MtuSize: 31, RtsInvert: 32, DtrInvert: 33
    })
    readonly property int remoteSettings: 4
    readonly property int server: 2

    property var app: null
    property var remote: null
    property var window: null

    Component {
        id: appComponent
        App {}
    }

    function init() {
        verify(panelLanguage.use("en"))
        app = createTemporaryObject(appComponent, testCase)
        verify(app)
        remote = app.remoteConfig
        box.listen(remote)
        tryVerify(() => app.visible)
        // The box is there: its settings can be changed.
        app.reports.connectOn()
    }

    function open() {
        mouseClick(findChild(app.panel, "remoteSettingsButton"))
        tryVerify(() => app.remoteSettingsWindow !== null && app.remoteSettingsWindow.visible)
        window = app.remoteSettingsWindow
        waitForRendering(window.contentItem)
    }

    function field(name) {
        const found = findChild(window.contentItem, name)
        verify(found, "no field " + name)
        return found
    }

    // The box's lists and settings as it reports them after the login.
    function reportConfiguration() {
        box.report(remote, command.RadioTypeList, ["IC-7300", "IC-705", "FT-991A"])
        box.report(remote, command.TtyPortList, ["/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"])
        box.report(remote, command.TtySpeedList, ["9600", "19200", "115200"])
        box.report(remote, command.SoundInList, ["IS_DEFAULT", "USB Audio CODEC", "Built-in"])
        box.report(remote, command.SoundOutList, ["IS_DEFAULT", "USB Audio CODEC", "Built-in"])
        box.report(remote, command.RadioType, "IC-7300")
        box.report(remote, command.TtyPort, "/dev/ttyUSB0")
        box.report(remote, command.TtySpeed, "19200")
        box.report(remote, command.MtuSize, 1200)
        box.report(remote, command.Version, "0.2.0")
    }

    // Picks the entry of that text from a combo box's list, with the mouse.
    function choose(combo, text) {
        mouseClick(combo)
        tryVerify(() => combo.popup.opened)
        const list = combo.popup.contentItem
        const row = combo.find(text)
        verify(row >= 0, "no entry " + text)
        list.positionViewAtIndex(row, ListView.Contain)
        let entry = null
        tryVerify(() => (entry = list.itemAtIndex(row)) !== null)
        mouseClick(entry)
        tryVerify(() => !combo.popup.visible)
    }

    function test_opensFromPanel() {
        open()
        compare(window.objectName, "remoteSettingsWindow")
        compare(field("remoteSettingsHeader").text, "Remote box settings")
        compare(window.title, "Remote box settings")
        verify(window.width >= window.content.implicitWidth)
        const first = window
        window.close()
        tryVerify(() => !first.visible)
        open()
        compare(app.remoteSettingsWindow, first)
    }

    function test_openingSendsNothing() {
        // Before the box's first report the model holds 0 for the MTU, below its field's range.
        compare(remote.mtuSize, 0)
        open()
        compare(field("mtuBox").value, 800)
        reportConfiguration()
        compare(box.sent(), [])
    }

    function test_fieldsShowReports_data() {
        return [
            { tag: "MTU", field: "mtuBox", command: "MtuSize", value: 1400, property: "value", shown: 1400 },
            { tag: "CW tail", field: "cwTailBox", command: "CwTailTime", value: 150, property: "value", shown: 150 },
            { tag: "CW lead", field: "cwLeadBox", command: "CwLeadTime", value: 40, property: "value", shown: 40 },
            { tag: "pin time", field: "pinTimeBox", command: "RemPinTimeOn", value: 3, property: "value", shown: 3 },
            { tag: "power off", field: "powerOffTimeBox", command: "TimeoutPowerOff", value: 15, property: "value", shown: 15 },
            { tag: "tx buffer", field: "txBufferBox", command: "AudioBufLen", value: 6, property: "value", shown: 6 },
            { tag: "invert RTS", field: "rtsInvertBox", command: "RtsInvert", value: true, property: "checked", shown: true },
            { tag: "invert DTR", field: "dtrInvertBox", command: "DtrInvert", value: true, property: "checked", shown: true },
            { tag: "compress", field: "compressBox", command: "CompressAudio", value: true, property: "checked", shown: true },
            { tag: "audio in TX", field: "sendAudioBox", command: "SendAudioWhenTx", value: true, property: "checked", shown: true },
            { tag: "PTT by CAT", field: "pttByCatBox", command: "PttByCat", value: true, property: "checked", shown: true },
            { tag: "RTS for PTT", field: "rtsBox", command: "Rts", value: 1, property: "currentText", shown: "PTT" },
            { tag: "DTR for CW", field: "dtrBox", command: "Dtr", value: 2, property: "currentText", shown: "CW" },
            { tag: "serial speed", field: "ttySpeedBox", command: "TtySpeed", value: "115200", property: "currentText", shown: "115200" },
            { tag: "serial port", field: "ttyPortBox", command: "TtyPort", value: "/dev/ttyS0", property: "currentText", shown: "/dev/ttyS0" },
            { tag: "radio", field: "radioTypeBox", command: "RadioType", value: "FT-991A", property: "currentText", shown: "FT-991A" },
            { tag: "sound in", field: "soundInBox", command: "SoundIn", value: "Built-in", property: "currentText", shown: "Built-in" },
            { tag: "sound out", field: "soundOutBox", command: "SoundOut", value: "USB Audio CODEC", property: "currentText", shown: "USB Audio CODEC" }
        ]
    }

    function test_fieldsShowReports(data) {
        open()
        reportConfiguration()
        box.report(remote, command[data.command], data.value)
        compare(field(data.field)[data.property], data.shown)
        // Also when the window is made after the report.
        window.close()
        app.destroy()
        init()
        reportConfiguration()
        box.report(remote, command[data.command], data.value)
        open()
        compare(field(data.field)[data.property], data.shown)
        compare(box.sent(), [])
    }

    function test_boxVersion() {
        open()
        box.report(remote, command.Version, "0.2.7")
        compare(field("boxVersion").text, "Firmware version: 0.2.7")
        panelLanguage.use("ru_RU")
        tryCompare(field("boxVersion"), "text", "Версия прошивки: 0.2.7")
    }

    function test_operatorChangeSendsOneTask_data() {
        return [
            { tag: "MTU by wheel", field: "mtuBox", how: "wheel", command: "MtuSize", value: 1201 },
            { tag: "pin time by wheel", field: "pinTimeBox", how: "wheel", command: "RemPinTimeOn", value: 1 },
            { tag: "CW lead typed", field: "cwLeadBox", how: "type", text: "120", command: "CwLeadTime", value: 120 },
            { tag: "MTU typed", field: "mtuBox", how: "type", text: "1000", command: "MtuSize", value: 1000 },
            { tag: "invert RTS", field: "rtsInvertBox", how: "click", command: "RtsInvert", value: true },
            { tag: "compress", field: "compressBox", how: "click", command: "CompressAudio", value: true },
            { tag: "PTT by CAT", field: "pttByCatBox", how: "click", command: "PttByCat", value: true },
            { tag: "RTS for CW", field: "rtsBox", how: "choose", text: "CW", command: "Rts", value: 2 },
            { tag: "serial port", field: "ttyPortBox", how: "choose", text: "/dev/ttyUSB1", command: "TtyPort", value: "/dev/ttyUSB1" },
            { tag: "radio", field: "radioTypeBox", how: "choose", text: "IC-705", command: "RadioType", value: "IC-705" },
            { tag: "sound in", field: "soundInBox", how: "choose", text: "USB Audio CODEC", command: "SoundIn", value: "USB Audio CODEC" }
        ]
    }

    function test_operatorChangeSendsOneTask(data) {
        open()
        reportConfiguration()
        const control = field(data.field)
        if (data.how === "wheel") {
            mouseWheel(control, control.width / 2, control.height / 2, 0, 120)
        } else if (data.how === "type") {
            control.contentItem.forceActiveFocus()
            control.contentItem.selectAll()
            for (const c of data.text)
                keyClick(c)
            keyClick(Qt.Key_Return)
        } else if (data.how === "click") {
            mouseClick(control)
        } else {
            choose(control, data.text)
        }
        const sent = box.sent()
        compare(sent.length, 1)
        compare(sent[0].destination, remoteSettings)
        compare(sent[0].command, command[data.command])
        compare(sent[0].value, data.value)
    }

    function test_boxAnswerRules_data() {
        return [
            { tag: "port refused", field: "ttyPortBox", text: "/dev/ttyUSB1", command: "TtyPort", answer: "/dev/ttyUSB0" },
            { tag: "speed refused", field: "ttySpeedBox", text: "9600", command: "TtySpeed", answer: "19200" },
            { tag: "port taken", field: "ttyPortBox", text: "/dev/ttyS0", command: "TtyPort", answer: "/dev/ttyS0" }
        ]
    }

    // What the box answers is what the field shows, also when it keeps its old value.
    function test_boxAnswerRules(data) {
        open()
        reportConfiguration()
        const control = field(data.field)
        choose(control, data.text)
        compare(control.currentText, data.text)
        box.report(remote, command[data.command], data.answer)
        compare(control.currentText, data.answer)
    }

    function test_defaultSoundCardLeavesSelection_data() {
        return [
            { tag: "in", field: "soundInBox", command: "SoundIn" },
            { tag: "out", field: "soundOutBox", command: "SoundOut" }
        ]
    }

    function test_defaultSoundCardLeavesSelection(data) {
        open()
        reportConfiguration()
        const control = field(data.field)
        box.report(remote, command[data.command], "USB Audio CODEC")
        compare(control.currentText, "USB Audio CODEC")
        box.report(remote, command[data.command], remote.defaultValue)
        compare(control.currentText, "USB Audio CODEC")
        box.report(remote, command[data.command], "Built-in")
        compare(control.currentText, "Built-in")
    }

    function test_listArrivingAfterItsSetting() {
        open()
        box.report(remote, command.TtyStopBits, "2")
        compare(field("ttyStopBitsBox").currentIndex, -1)
        box.report(remote, command.TtyStopBitsList, ["1", "1.5", "2"])
        compare(field("ttyStopBitsBox").count, 3)
        compare(field("ttyStopBitsBox").currentText, "2")
        // A shorter list from the box: the box's own entries, no left-over rows.
        box.report(remote, command.TtyStopBitsList, ["2"])
        compare(field("ttyStopBitsBox").count, 1)
        compare(field("ttyStopBitsBox").currentText, "2")
    }

    // Nothing of these can be undone from the panel: each asks first, and Cancel is the default.
    function test_buttonsAskFirst_data() {
        return [
            { tag: "power off", button: "powerOffButton", command: 1, text: "Power OFF", action: "Power OFF",
              says: "The box will switch off. It cannot be switched on again from this program." },
            { tag: "reset", button: "resetButton", command: 2, text: "Reset remote", action: "Reset remote",
              says: "The box will be reset and away for a while; the link comes back by itself." },
            { tag: "reboot", button: "rebootButton", command: 3, text: "Reboot", action: "Reboot",
              says: "The box will restart and be away for a while; the link comes back by itself." }
        ]
    }

    function test_buttonsAskFirst(data) {
        open()
        const button = field(data.button)
        compare(button.text, data.text)
        const dialog = window.content.confirmDialog
        const ask = () => {
            mouseClick(button)
            tryVerify(() => dialog.opened)
            compare(box.sent(), [])
        }

        ask()
        compare(findChild(dialog.contentItem, "confirmText").text, data.says)
        compare(findChild(dialog.contentItem, "confirmButton").text, data.action)
        const cancel = findChild(dialog.contentItem, "cancelButton")
        compare(cancel.text, "Cancel")
        verify(cancel.activeFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => !dialog.visible)
        compare(box.sent(), [])

        ask()
        keyClick(Qt.Key_Escape)
        tryVerify(() => !dialog.visible)
        ask()
        mouseClick(findChild(dialog.contentItem, "cancelButton"))
        tryVerify(() => !dialog.visible)
        compare(box.sent(), [])

        ask()
        mouseClick(findChild(dialog.contentItem, "confirmButton"))
        tryVerify(() => !dialog.visible)
        const sent = box.sent()
        compare(sent.length, 1)
        compare(sent[0].destination, server)
        compare(sent[0].command, data.command)
    }

    // While the box is away nothing can be changed that would reach nobody; back, it can.
    function test_disabledWhileTheBoxIsAway() {
        open()
        reportConfiguration()
        app.reports.connectOff()
        verify(!window.content.enabled)
        verify(field("remoteSettingsHeader").text.indexOf("the box is not connected") > 0)
        const mtu = field("mtuBox")
        mouseWheel(mtu, mtu.width / 2, mtu.height / 2, 0, 120)
        mouseClick(field("compressBox"))
        mouseClick(field("rebootButton"))
        compare(box.sent(), [])
        compare(mtu.value, 1200)
        app.reports.connectOn()
        verify(window.content.enabled)
        compare(field("remoteSettingsHeader").text, "Remote box settings")
        mouseWheel(mtu, mtu.width / 2, mtu.height / 2, 0, 120)
        compare(box.sent().length, 1)
    }

    // The box's own words in its lists are shown in the panel's language; what goes back to the
    // box is the box's word.
    function test_boxWordsInTheLanguage_data() {
        return [
            { tag: "English", locale: "en", soundDefault: "Default", none: "None" },
            { tag: "Russian", locale: "ru_RU", soundDefault: "По умолчанию", none: "Нет" }
        ]
    }

    function test_boxWordsInTheLanguage(data) {
        open()
        reportConfiguration()
        box.report(remote, command.TtyParityList, ["None", "Even", "Odd"])
        box.report(remote, command.TtyParity, "None")
        box.report(remote, command.SoundIn, "USB Audio CODEC")
        panelLanguage.use(data.locale)
        tryCompare(field("ttyParityBox"), "currentText", data.none)
        const soundIn = field("soundInBox")
        tryCompare(soundIn, "currentText", "USB Audio CODEC")
        compare(soundIn.textAt(soundIn.indexOfValue("IS_DEFAULT")), data.soundDefault)
        choose(soundIn, data.soundDefault)
        const sent = box.sent()
        compare(sent.length, 1)
        compare(sent[0].value, "IS_DEFAULT")
    }

    function test_panelShowsTheRadio() {
        reportConfiguration()
        compare(app.panel.radioNameText.text, "IC-7300")
        open()
        choose(field("radioTypeBox"), "IC-705")
        // The panel names the radio the box drives, not the one asked for.
        compare(app.panel.radioNameText.text, "IC-7300")
        box.report(remote, command.RadioType, "IC-705")
        compare(app.panel.radioNameText.text, "IC-705")
    }
}
