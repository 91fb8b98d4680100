import QtQuick
import BackendInterface
import "Functions.js" as Functions

// The main window: the control panel and the wiring between it and the radio's two interfaces,
// "toGui" bringing the radio's state in and "fromGui" carrying the operator's requests out.
Window {
    id: mainWindow

    readonly property alias panel: panel
    readonly property RadioInterface requests: fromGui
    readonly property RadioInterface reports: toGui
    readonly property var infoWindow: infoLoader.item
    readonly property var logDialog: logDialogLoader.item
    readonly property var settingsWindow: settingsLoader.item
    readonly property var remoteSettingsWindow: remoteSettingsLoader.item
    readonly property var aboutWindow: aboutLoader.item
    readonly property var cwWindow: cwLoader.item
    readonly property alias cwModel: cwModel
    readonly property alias languageModel: lanModel
    readonly property alias remoteConfig: remoteModel
    readonly property alias tciState: tciState
    readonly property alias rigctlState: rigctlState

    // The CW button shows and hides the CW window, in any mode: outside CW the window sends
    // nothing and says why.
    function toggleCw() {
        if (cwWindow && cwWindow.visible)
            cwWindow.visible = false
        else
            openCw()
    }

    // The rectangle of a part of the panel on the desktop.
    function onDesktop(item) {
        const corner = item.mapToGlobal(0, 0)
        return Qt.rect(corner.x, corner.y, item.width * panel.scale, item.height * panel.scale)
    }

    // Made the first time it is asked for, beside the panel where it leaves the frequencies and
    // the bands in sight, or where the operator last left it. Shown through the visible
    // property, which a window inside the main window keeps: show() would be undone once the
    // main window appears.
    function openCw() {
        if (!cwLoader.item) {
            cwLoader.setSource("CWWindow.qml", { model: cwModel, visible: false, transientParent: mainWindow })
            const window = cwLoader.item
            window.cwMode = Qt.binding(() => panel.modulation === RadioInterface.CW)
            const beside = WindowPlaces.besideOf(Qt.rect(mainWindow.x, mainWindow.y, mainWindow.width, mainWindow.height),
                                                 Qt.size(window.width, window.height),
                                                 [onDesktop(panel.frequencyBox), onDesktop(panel.bandBox)])
            window.place.restore(beside, Qt.size(window.minimumWidth, window.minimumHeight))
        }
        const window = cwLoader.item
        window.visible = true
        window.raise()
        window.requestActivate()
    }

    // Opens a secondary window by name ("settings", "remote", "cw", "about"); false for a name it
    // does not know.
    function openWindow(name) {
        const open = { settings: openSettings, remote: openRemoteSettings, cw: openCw, about: openAbout }
        if (!open.hasOwnProperty(name))
            return false
        open[name]()
        return true
    }

    // Shows a window made from its file the first time it is asked for, above the panel and
    // where the operator last left it (else at the given offset from the panel).
    function showLoaded(loader, file, properties, offset) {
        if (!loader.item) {
            properties.transientParent = mainWindow
            loader.setSource(file, properties)
            const window = loader.item
            const fallback = offset === undefined
                    ? Qt.rect(mainWindow.x + (mainWindow.width - window.width) / 2,
                              mainWindow.y + (mainWindow.height - window.height) / 3, window.width, window.height)
                    : Qt.rect(mainWindow.x + offset, mainWindow.y + offset, window.width, window.height)
            window.place.restore(fallback, Qt.size(window.minimumWidth, window.minimumHeight))
        }
        const window = loader.item
        window.show()
        window.raise()
        window.requestActivate()
    }

    function openSettings() {
        showLoaded(settingsLoader, "Settings.qml", { languageModel: lanModel, tciState: tciState, rigctlState: rigctlState }, 40)
    }

    function openRemoteSettings() {
        showLoaded(remoteSettingsLoader, "RemoteSettingsWindow.qml", { model: remoteModel }, 60)
    }

    function openAbout() {
        showLoaded(aboutLoader, "About.qml", {})
    }

    // The panel's own size, at which it is drawn one to one; larger or smaller, it is scaled.
    readonly property size panelSize: Qt.size(800, 600)

    x: 100
    y: 100
    width: panelSize.width
    height: panelSize.height
    minimumWidth: panelSize.width / 4
    minimumHeight: panelSize.height / 4
    // Shown once it stands where it was left.
    visible: false
    flags: Qt.FramelessWindowHint | Qt.Window
    title: "ZarerOruviv"
    color: ThemeManager.current.color2

    RadioInterface {
        id: fromGui
        objectName: "fromGui"
    }

    RadioInterface {
        id: toGui
        objectName: "toGui"
    }

    // The remote box's configuration, mirrored from the moment the box is reached, for the remote
    // settings window; the panel shows the radio model it drives.
    RemoteConfigModel {
        id: remoteModel
        objectName: "RemoteModel"
        onRadioTypeChanged: {
            const type = remoteModel.radioType
            panel.radioName = (type === undefined || type === null) ? "" : String(type)
        }
    }

    LanguageModel {
        id: lanModel
        objectName: "lanModel"
    }

    // The CW window's text and keying, joined at start-up to the control channel and the keyer
    // emulator whether or not the window has been opened.
    CWModel {
        id: cwModel
        objectName: "cwModel"
    }

    // The radio models the remote box can drive, for the settings screens.
    RadioTypesModel {
        id: radioTypes
        objectName: "radioTypes"
    }

    // The TCI server's state for the settings window (start-up joins it to the server).
    ListenerState {
        id: tciState
        objectName: "tciState"
    }

    // The same of the rigctld server for Hamlib programs.
    ListenerState {
        id: rigctlState
        objectName: "rigctlState"
    }

    // The panel keeps its proportions and fills the window as far as they allow.
    ControlWindow {
        id: panel

        transformOrigin: Item.TopLeft
        scale: Math.min(mainWindow.width / mainWindow.panelSize.width, mainWindow.height / mainWindow.panelSize.height)
        x: Math.round((mainWindow.width - mainWindow.panelSize.width * panel.scale) / 2)
        y: Math.round((mainWindow.height - mainWindow.panelSize.height * panel.scale) / 2)

        onClose: mainWindow.close()
        onMove: (dx, dy) => {
            mainWindow.x += dx
            mainWindow.y += dy
        }
        onOpenSettings: mainWindow.openSettings()
        onOpenRemoteSettings: mainWindow.openRemoteSettings()
        onOpenAbout: mainWindow.openAbout()
        onOpenCw: mainWindow.toggleCw()
        onSaveLogsRequested: logDialogLoader.active = true
        onModulationClicked: (mode) => {
            if (panel.modulation !== mode)
                fromGui.modulation(mode)
        }
        onStepClicked: (s) => {
            if (panel.step !== s)
                fromGui.step(s)
        }
        onBandClicked: (b) => fromGui.band(b)
        onPttPressed: fromGui.txOn()
        onPttReleased: fromGui.txOff()
        onAntennaClicked: (a) => {
            if (panel.antenna !== a)
                fromGui.antenna(a)
        }
        onSoundMuteChanged: soundMute ? fromGui.volumeOff() : fromGui.volumeOn()
        onMicMuteChanged: micMute ? fromGui.microphoneOff() : fromGui.microphoneOn()
    }

    // Requests of the panel's single buttons.
    Connections {
        target: panel.powerButton
        function onClicked() {
            if (panel.state === "PowerOn")
                fromGui.turnOff()
            else
                fromGui.turnOn()
        }
    }
    Connections {
        target: panel.splitButton
        function onClicked() {
            panel.splitButton.checked ? fromGui.splitOff() : fromGui.splitOn()
        }
    }
    Connections {
        target: panel.attButton
        function onClicked() {
            panel.attButton.checked ? fromGui.attOff() : fromGui.attOn()
        }
    }
    Connections {
        target: panel.preButton
        function onClicked() {
            panel.preButton.checked ? fromGui.preOff() : fromGui.preOn()
        }
    }
    Connections {
        target: panel.abButton
        function onClicked() {
            fromGui.ab()
        }
    }
    Connections {
        target: panel.aTobButton
        function onClicked() {
            fromGui.aTob()
        }
    }
    Connections {
        target: panel.autoAntennaButton
        function onClicked() {
            fromGui.antenna(panel.autoAntennaButton.checked ? RadioInterface.AUTO_OFF : RadioInterface.AUTO_ON)
        }
    }
    Connections {
        target: panel.vfoA
        function onValueChanged() {
            fromGui.changeFreqVfoA(panel.vfoA.value)
        }
    }
    Connections {
        target: panel.vfoB
        function onValueChanged() {
            fromGui.changeFreqVfoB(panel.vfoB.value)
        }
    }
    Connections {
        target: panel.valcoder
        function onValLeft() {
            if (panel.step > 0)
                panel.vfoA.value = Math.min(Functions.freqInc(panel.vfoA.value, panel.step), 999999999)
        }
        function onValRight() {
            if (panel.step > 0)
                panel.vfoA.value = Functions.freqDec(panel.vfoA.value, panel.step)
        }
    }
    Connections {
        target: panel.micSlider
        function onValueChanged() {
            Config.micLevel = panel.micSlider.value
        }
    }
    Connections {
        target: panel.soundSlider
        function onValueChanged() {
            Config.playbackLevel = panel.soundSlider.value
        }
    }

    // Reports of the radio.
    Connections {
        target: toGui

        function resetTransmitMeters() {
            panel.powerValue = 0
            panel.swrValue = 1.0
        }

        function onConnectOn() {
            panel.state = panel.isActive ? "PowerOn" : "PowerOff"
            resetTransmitMeters()
            // A message about reaching the box (a refused login, a box too old) is answered now.
            if (infoWindow && infoWindow.visible && infoWindow.aboutTheLink)
                infoWindow.close()
        }
        // Without the link the radio's transmitter is no longer known: receive is shown at once.
        function onConnectOff() {
            panel.state = "unconnected"
            panel.valcoder.state = "recive"
            resetTransmitMeters()
            panel.sMeterValue = 0
        }
        function onTurnOn() {
            panel.state = "PowerOn"
        }
        function onTurnOff() {
            panel.state = "PowerOff"
        }
        function onChangeFreqVfoA(freq) {
            panel.vfoA.value = freq
        }
        function onChangeFreqVfoB(freq) {
            panel.vfoB.value = freq
        }
        function onModulation(mode) {
            // Leaving CW closes the CW window; opened in another mode, it stays.
            const leavesCw = panel.modulation === RadioInterface.CW && mode !== RadioInterface.CW
            panel.modulation = mode
            if (leavesCw && cwWindow)
                cwWindow.visible = false
        }
        function onStep(s) {
            const steps = [1, 10, 50, 100, 250, 500, 1000, 5000, 9000]
            if (steps.indexOf(s) >= 0)
                panel.step = s
        }
        function onBand(b) {
            panel.reportedBand = (b >= RadioInterface.Band160 && b <= RadioInterface.Band70) ? b : RadioInterface.BandUNKN
        }
        function onAntenna(a) {
            if (a === RadioInterface.AUTO_ON)
                panel.autoAntenna = true
            else if (a === RadioInterface.AUTO_OFF)
                panel.autoAntenna = false
            else if (a >= RadioInterface.A_OFF_ALL && a <= RadioInterface.A8)
                panel.antenna = a
        }
        function onAttOn() {
            panel.att = true
        }
        function onAttOff() {
            panel.att = false
        }
        function onPreOn() {
            panel.pre = true
        }
        function onPreOff() {
            panel.pre = false
        }
        function onSplitOn() {
            panel.split = true
        }
        function onSplitOff() {
            panel.split = false
        }
        function onTxOn() {
            panel.transmitRelease = -1
            panel.transmitting = true
            if (panel.valcoder.state !== "transmit") {
                panel.valcoder.state = "transmit"
                panel.sMeterValue = 0
            }
        }
        function onTxOff() {
            panel.transmitting = false
            if (panel.valcoder.state !== "recive") {
                panel.valcoder.state = "recive"
                panel.powerValue = 0
                panel.swrValue = 0
            }
        }
        // While transmitting the receiver reads nothing: the meter rests at zero.
        function onS_meter(value) {
            if (panel.valcoder.state !== "transmit")
                panel.sMeterValue = value
        }
        function onPower_meter(value) {
            panel.powerValue = value
        }
        function onSwr_meter(value) {
            panel.swrValue = value
        }
        function onSignalLevel(level) {
            const names = ["excelent", "good", "mid", "bad", "none"]
            panel.signalLevel.state = names[level] !== undefined ? names[level] : "none"
            // Without the link the last reading is no longer the radio's, nor are its figures.
            if (panel.signalLevel.state === "none") {
                panel.sMeterValue = 0
                panel.signalLevel.figuresText = ""
            }
        }
        function onLinkFigures(figures) {
            if (panel.signalLevel.state !== "none")
                panel.signalLevel.figuresText = mainWindow.linkFiguresText(figures)
        }
        function onTransmitReleased(why, seconds) {
            panel.transmitTimeoutSeconds = seconds
            panel.transmitRelease = why
        }
        function onInfoMessage(message) {
            infoLoader.active = true
            const window = infoLoader.item
            window.text = message
            window.hint = ""
            window.aboutTheLink = panel.state === "unconnected"
            // Over the panel, where the operator is looking.
            window.x = mainWindow.x + (mainWindow.width - window.width) / 2
            window.y = mainWindow.y + (mainWindow.height - window.height) / 3
            window.show()
            window.raise()
        }
        // The refusal's message is up: it says where the login is set, which a click opens.
        function onLoginRefused(reason) {
            if (!infoWindow)
                return
            infoWindow.hint = qsTr("Wrong login or password? They are set in %1, fields \"%2\" and \"%3\". Click here to open it.")
                              .arg(qsTranslate("Settings", "Config title"))
                              .arg(qsTranslate("Settings", "Login (label)"))
                              .arg(qsTranslate("Settings", "Password"))
            // Larger now: centred again.
            centreOverPanel(infoWindow)
        }
    }

    // The settings window, with the password field ready to be typed in.
    // The link's figures as the link icon shows them, one a line.
    function linkFiguresText(figures) {
        return [qsTr("link round trip").arg(figures.roundTripMs),
                qsTr("link loss").arg(Number(figures.lossPercent).toFixed(2)),
                qsTr("link jitter").arg(Number(figures.jitterMs).toFixed(1)),
                qsTr("link buffer depth").arg(figures.bufferDepthMs),
                qsTr("link rates").arg(figures.rxKbps).arg(figures.txKbps),
                qsTr("link clock offset").arg(figures.clockOffsetMs)].join("\n")
    }

    function openLoginSettings() {
        openSettings()
        settingsWindow.editPassword()
    }

    // Messages of the radio and the remote box for the operator; the window is made with the
    // first message.
    Loader {
        id: infoLoader
        active: false
        sourceComponent: TavroWindow {
            id: infoWindow

            property alias text: infoText.text
            // For a refused login: where the login is set, which a click on the message opens.
            property alias hint: infoHint.text
            // Shown while the box was out of reach: it tells why, and goes once the box is reached.
            property bool aboutTheLink: false

            objectName: "infoWindow"
            transientParent: mainWindow
            resizable: false
            width: Math.max(infoBody.implicitWidth, infoHeader.implicitWidth + 35)
            height: infoBody.implicitHeight + headerHeight
            header: HeaderText {
                id: infoHeader
                text: qsTr("Information message")
            }
            content: Item {
                id: infoBody
                implicitWidth: Math.max(infoText.width, infoHint.visible ? infoHint.width : 0) + 20
                implicitHeight: infoText.height + (infoHint.visible ? infoHint.height + 6 : 0) + 20
                Text {
                    id: infoText
                    objectName: "infoText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 10
                    horizontalAlignment: Text.AlignHCenter
                    color: ThemeManager.current.textColor
                    font.family: ThemeManager.current.windowFont.family
                    font.pixelSize: ThemeManager.current.windowFontSize
                }
                Text {
                    id: infoHint
                    objectName: "infoHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: infoText.bottom
                    anchors.topMargin: 6
                    width: Math.min(implicitWidth, Math.max(infoText.width, 420))
                    visible: text !== ""
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: ThemeManager.current.textColor
                    font.family: ThemeManager.current.windowFont.family
                    font.pixelSize: ThemeManager.current.windowFontSize
                    font.underline: true
                }
                MouseArea {
                    objectName: "infoHintArea"
                    anchors.fill: parent
                    enabled: infoHint.visible
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: {
                        infoWindow.close()
                        mainWindow.openLoginSettings()
                    }
                }
            }
        }
    }

    // The secondary windows are made from their files the first time they are asked for, so
    // neither they nor the modules they import are loaded before the panel shows.
    Loader {
        id: cwLoader
    }

    // The local settings; the language selector drives the panel's one language model.
    Loader {
        id: settingsLoader
    }

    // The remote box's own configuration, which can be changed only while the box is there.
    Loader {
        id: remoteSettingsLoader
        onLoaded: item.boxReachable = Qt.binding(() => panel.state !== "unconnected")
    }

    Loader {
        id: aboutLoader
    }

    // Where to store the remote box's log archive.
    Loader {
        id: logDialogLoader
        active: false
        source: "LogSaveDialog.qml"
        onLoaded: {
            item.transientParent = mainWindow
            item.place.restore(Qt.rect(mainWindow.x + (mainWindow.width - item.width) / 2,
                                       mainWindow.y + (mainWindow.height - item.height) / 3, item.width, item.height),
                               Qt.size(item.minimumWidth, item.minimumHeight))
            item.open()
        }
        Connections {
            target: logDialogLoader.item
            function onFileChosen(file) {
                fromGui.saveLogs(file)
                logDialogLoader.active = false
            }
            function onRejected() {
                logDialogLoader.active = false
            }
        }
    }

    // The window's edges resize it, the panel growing with it.
    ResizeEdges {
        window: mainWindow
    }

    KeptPlace {
        id: place
        target: mainWindow
        name: "panel"
    }

    Component.onCompleted: {
        panel.micSlider.value = Config.micLevel
        panel.soundSlider.value = Config.playbackLevel
        // Where it was left, on a screen, as large as the screen allows.
        place.restore(Qt.rect(x, y, width, height), Qt.size(minimumWidth, minimumHeight), true)
        visible = true
    }
}
