import QtQuick
import QtQuick.Controls.Basic
import BackendInterface
import "Functions.js" as Functions

// The control panel. Every toggle shows what the radio reported through the report properties
// below; clicks only announce a request, the main window decides what to send.
Rectangle {
    id: root

    // Operator-side state.
    property bool soundMute: false
    property bool micMute: false
    property bool isActive: false // whether the radio was on when the link dropped
    property int step: 0 // tuning step in hertz, 0 until one is reported

    // What the radio reported.
    property int modulation: RadioInterface.UNKN
    property int antenna: RadioInterface.A_OFF_ALL
    property bool autoAntenna: false
    property bool att: false
    property bool pre: false
    property bool split: false
    // The band the box last reported; the band lit is the one VFO A lies in (or, before any
    // frequency is known, the reported one): none outside every band.
    property int reportedBand: RadioInterface.BandUNKN
    readonly property int litBand: vfoA.value > 0 ? Functions.bandOf(vfoA.value) : reportedBand
    property bool transmitting: false
    property real sMeterValue: 0
    property real powerValue: 0
    property real swrValue: 1.0
    property string radioName: ""
    // Why the client switched the transmitter off by itself (a RadioInterface.TransmitRelease,
    // -1 for none), shown until the next transmission; and the time-out's length in seconds.
    property int transmitRelease: -1
    property int transmitTimeoutSeconds: 0

    // Whether the radio's own controls can be used (only while it is on).
    property bool radioControlsEnabled: true
    property string lastState: ""


    property alias powerButton: topBar.powerButton
    property alias closeButton: topBar.closeButton
    property alias aboutButton: topBar.aboutButton
    property alias settingsButton: topBar.settingsButton
    property alias profileButton: topBar.profileButton
    property alias logButton: topBar.logButton
    property alias remoteSettingsButton: topBar.remoteSettingsButton
    property alias cwButton: cwButton
    property alias radioNameText: radioNameText
    property alias transmitNote: transmitNote
    property alias micButton: micButton
    property alias micSlider: micSlider
    property alias soundButton: soundButton
    property alias soundSlider: soundSlider
    property alias signalLevel: signalLevel
    property alias sMeter: meterField.sMeter
    property alias swrMeter: meterField.swrMeter
    property alias powerMeter: meterField.powerMeter
    property alias vfoA: vfoA
    property alias vfoB: vfoB
    property alias pttButton: pttButton
    property alias keyboard: keyboard
    property alias splitButton: splitButton
    property alias abButton: abButton
    property alias aTobButton: aTobButton
    property alias attButton: attButton
    property alias preButton: preButton
    property alias valcoder: valcoder
    property alias autoAntennaButton: autoAntennaButton
    property alias overlay: overlay
    property alias frequencyBox: frequencyBox
    property alias bandBox: bandBox

    signal close()
    signal move(int x, int y)
    signal openSettings()
    signal openAbout()
    signal saveLogsRequested()
    signal openRemoteSettings()
    signal openCw()
    signal modulationClicked(int mode)
    signal stepClicked(int step)
    signal bandClicked(int band)
    signal antennaClicked(int antenna)
    // Push to talk held (by the PTT button or Space) and let go.
    signal pttPressed()
    signal pttReleased()

    readonly property bool pttHeld: keyboard.pttHeld || pttButton.pressed
    onPttHeldChanged: pttHeld ? pttPressed() : pttReleased()
    // Keys the panel answers itself; the focused frequency display takes its own first.
    Keys.onPressed: (event) => event.accepted = keyboard.pressed(event)
    Keys.onReleased: (event) => event.accepted = keyboard.released(event)
    // A key let go in another window is never seen: transmitting stops when another window takes
    // the keyboard, and when the radio's controls go.
    readonly property bool hasKeyboard: KeyboardFocus.window !== null && KeyboardFocus.window === Window.window
    onHasKeyboardChanged: if (!hasKeyboard) keyboard.pttHeld = false
    onRadioControlsEnabledChanged: if (!radioControlsEnabled) keyboard.pttHeld = false

    width: 800
    height: 600
    color: ThemeManager.current.color2
    state: "unconnected"

    onStateChanged: {
        if (state === "unconnected") {
            if (lastState === "PowerOn")
                isActive = true
            else if (lastState === "PowerOff")
                isActive = false
        }
        lastState = state
    }

    PanelTexts {
        id: texts
    }

    PanelKeyboard {
        id: keyboard
        panel: root
    }

    // 1. Top bar: power at the left, the window's buttons at the right; dragging moves the window.
    PanelTopBar {
        id: topBar
        x: 0
        y: 0
        width: root.width
        onClose: root.close()
        onOpenSettings: root.openSettings()
        onOpenAbout: root.openAbout()
        onSaveLogsRequested: root.saveLogsRequested()
        onOpenRemoteSettings: root.openRemoteSettings()
    }

    // 2. Tool bar: CW window, the radio's name, mute buttons with their levels, the link.
    Rectangle {
        id: toolBar
        x: 0
        y: 30
        width: root.width
        height: 30
        color: ThemeManager.current.color1

        AnyButton {
            id: cwButton
            objectName: "cwButton"
            x: 5
            width: 46
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "CW"
            toolTipText: qsTr("CW button")
            onClicked: root.openCw()
        }

        Text {
            id: radioNameText
            objectName: "radioName"
            anchors.left: cwButton.right
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: root.radioName !== "" ? root.radioName : texts.noRadio
            color: ThemeManager.current.textColor
            font.family: ThemeManager.current.windowFont.family
            font.pixelSize: ThemeManager.current.windowFontSize
        }

        // Why the transmitter went off without the operator: stays until the next transmission.
        Text {
            id: transmitNote
            objectName: "transmitNote"
            anchors.left: radioNameText.right
            anchors.leftMargin: 16
            anchors.right: audioRow.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: root.transmitRelease >= 0
            elide: Text.ElideRight
            text: root.transmitRelease === RadioInterface.TransmitTimedOut
                  ? texts.transmitTimedOut.arg(root.transmitTimeoutSeconds % 60 === 0
                                               ? texts.minutes.arg(root.transmitTimeoutSeconds / 60)
                                               : texts.seconds.arg(root.transmitTimeoutSeconds))
                  : root.transmitRelease === RadioInterface.TransmitLeftOn ? texts.transmitLeftOn : ""
            color: "#ffa040"
            font.family: ThemeManager.current.windowFont.family
            font.pixelSize: ThemeManager.current.windowFontSize
            font.bold: true
        }

        Row {
            id: audioRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            AudioButton {
                id: micButton
                objectName: "micButton"
                anchors.verticalCenter: parent.verticalCenter
                onSource: "icons/mic_on.svg"
                offSource: "icons/mic_off.svg"
                state: root.micMute ? "off" : "on"
                toolTipText: qsTr("micraphone on/off")
                onClicked: root.micMute = !root.micMute
            }
            LevelSlider {
                id: micSlider
                objectName: "micSlider"
                anchors.verticalCenter: parent.verticalCenter
                tint: "#b03115"
                toolTipText: qsTr("microphone level")
            }
            Item {
                width: 10
                height: 1
            }
            AudioButton {
                id: soundButton
                objectName: "soundButton"
                anchors.verticalCenter: parent.verticalCenter
                onSource: "icons/sound_on.svg"
                offSource: "icons/sound_off.svg"
                state: root.soundMute ? "off" : "on"
                toolTipText: qsTr("playback on/off")
                onClicked: root.soundMute = !root.soundMute
            }
            LevelSlider {
                id: soundSlider
                objectName: "soundSlider"
                anchors.verticalCenter: parent.verticalCenter
                tint: "#487906"
                toolTipText: qsTr("playback level")
            }
            Item {
                width: 10
                height: 1
            }
            SignalLevel {
                id: signalLevel
                objectName: "signalLevel"
                anchors.verticalCenter: parent.verticalCenter
                toolTipText: qsTr("Signal level")
            }
        }
    }

    // 3. Meters on their printed scales.
    MeterField {
        id: meterField
        x: 5
        y: 65
        sMeterValue: root.sMeterValue
        swrValue: root.swrValue
        powerValue: root.powerValue
    }

    // 4. Modes.
    ChoiceGroup {
        id: modeBox
        objectName: "modeBox"
        x: 595
        y: 65
        width: 200
        height: 110
        title: qsTr("Active modulation")
        namePrefix: "mode"
        tips: texts
        current: root.modulation
        controlsEnabled: root.radioControlsEnabled
        onChosen: (value) => root.modulationClicked(value)
        choices: [
            { value: RadioInterface.AM, label: "AM", tip: "amModulation" },
            { value: RadioInterface.LSB, label: "LSB", tip: "lsbModulation" },
            { value: RadioInterface.USB, label: "USB", tip: "usbModulation" },
            { value: RadioInterface.CW, label: "CW", tip: "cwModulation" },
            { value: RadioInterface.NFM, label: "NFM", tip: "nfmModulation" },
            { value: RadioInterface.FM, label: "FM", tip: "fmModulation" }
        ]
    }

    // 5. Frequencies: VFO A with push to talk, VFO B and the buttons that act on them.
    PanelBox {
        id: frequencyBox
        objectName: "frequencyBox"
        x: 5
        y: 180
        width: 585
        height: 160

        FreqSpin {
            id: vfoA
            objectName: "vfoA"
            x: 8
            y: 8
            width: 427
            height: 92
            fontSize: 74
            border.color: ThemeManager.current.headerTextColor
            border.width: 1
            enabled: root.radioControlsEnabled
            focus: true
            step: root.step
            toolTipText: qsTr("vFoA")
            // Over the meters, the tip would hide the power reading.
            toolTipAllowed: !root.transmitting
            KeyNavigation.tab: vfoB
            KeyNavigation.backtab: vfoB
        }

        Column {
            x: 449
            y: 8
            spacing: 6

            Text {
                text: "ATT / PRE"
                color: ThemeManager.current.textColor
                font.family: ThemeManager.current.windowFont.family
                font.pixelSize: ThemeManager.current.windowFontSize
            }
            Row {
                spacing: 6
                AnyButton {
                    id: attButton
                    objectName: "attButton"
                    text: "ATT"
                    checked: root.att
                    enabled: root.radioControlsEnabled
                    toolTipText: qsTr("ATT button")
                }
                AnyButton {
                    id: preButton
                    objectName: "preButton"
                    text: "PRE"
                    checked: root.pre
                    enabled: root.radioControlsEnabled
                    toolTipText: qsTr("PRE button")
                }
            }
        }

        FreqSpin {
            id: vfoB
            objectName: "vfoB"
            x: 8
            y: 110
            width: 205
            height: 42
            fontSize: 34
            enabled: root.radioControlsEnabled
            step: root.step
            toolTipText: qsTr("vFoB")
            KeyNavigation.tab: vfoA
            KeyNavigation.backtab: vfoA
        }

        // Push to talk: held down, the radio transmits; Space does the same.
        AnyButton {
            id: pttButton
            objectName: "pttButton"
            x: 449
            y: 113
            width: 126
            text: "PTT"
            checked: root.transmitting
            enabled: root.radioControlsEnabled
            toolTipText: qsTr("push to talk button")
        }

        Row {
            x: 226
            y: 113
            spacing: 6

            AnyButton {
                id: splitButton
                objectName: "splitButton"
                text: "SPLIT"
                checked: root.split
                enabled: root.radioControlsEnabled
                toolTipText: qsTr("split button")
            }
            AnyButton {
                id: abButton
                objectName: "abButton"
                text: "A/B"
                enabled: root.radioControlsEnabled
                toolTipText: qsTr("A/B button")
            }
            AnyButton {
                id: aTobButton
                objectName: "aTobButton"
                text: "A=B"
                enabled: root.radioControlsEnabled
                toolTipText: qsTr("A=B button")
            }
        }
    }

    // 6. The dial and its step.
    Item {
        id: dialArea
        x: 595
        y: 180
        width: 200
        height: 260

        Valcoder {
            id: valcoder
            objectName: "valcoder"
            anchors.centerIn: parent
            width: 196
            height: 196
            enabled: root.radioControlsEnabled
            toolTipText: qsTr("valcoder toolTip")
        }
    }

    ChoiceGroup {
        id: stepBox
        objectName: "stepBox"
        x: 595
        y: 445
        width: 200
        height: 150
        title: qsTr("Frequency valcoder step")
        namePrefix: "step"
        tips: texts
        current: root.step
        controlsEnabled: root.radioControlsEnabled
        onChosen: (value) => root.stepClicked(value)
        choices: [
            { value: RadioInterface.Step1, label: "1", tip: "step1" },
            { value: RadioInterface.Step10, label: "10", tip: "step10" },
            { value: RadioInterface.Step50, label: "50", tip: "step50" },
            { value: RadioInterface.Step100, label: "100", tip: "step100" },
            { value: RadioInterface.Step250, label: "250", tip: "step250" },
            { value: RadioInterface.Step500, label: "500", tip: "step500" },
            { value: RadioInterface.Step1k, label: "1K", tip: "step1k" },
            { value: RadioInterface.Step5k, label: "5K", tip: "step5k" },
            { value: RadioInterface.Step9k, label: "9K", tip: "step9k" }
        ]
    }

    // 7. Antennas: automatic selection and antennas 1 to 8.
    PanelBox {
        id: antennaBox
        objectName: "antennaBox"
        x: 5
        y: 345
        width: 585
        height: 105
        title: qsTr("Active antena select")

        Row {
            objectName: "buttons"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: (parent.width - width) / 2
            spacing: 5

            AntButton {
                id: autoAntennaButton
                objectName: "antenna_A"
                text: "A"
                checked: root.autoAntenna
                enabled: root.radioControlsEnabled
                toolTipText: qsTr("Auto antena button")
            }

            Repeater {
                model: [
                    { value: RadioInterface.A1, tip: "antena1Button" },
                    { value: RadioInterface.A2, tip: "antena2Button" },
                    { value: RadioInterface.A3, tip: "antena3Button" },
                    { value: RadioInterface.A4, tip: "antena4Button" },
                    { value: RadioInterface.A5, tip: "antena5Button" },
                    { value: RadioInterface.A6, tip: "antena6Button" },
                    { value: RadioInterface.A7, tip: "antena7Button" },
                    { value: RadioInterface.A8, tip: "antena8Button" }
                ]

                AntButton {
                    required property var modelData
                    objectName: "antenna_" + modelData.value
                    text: modelData.value
                    toolTipText: texts[modelData.tip]
                    checked: root.antenna === modelData.value
                    enabled: root.radioControlsEnabled && !root.autoAntenna
                    onClicked: root.antennaClicked(modelData.value)
                }
            }
        }
    }

    // 8. Bands 160 m to 70 cm.
    ChoiceGroup {
        id: bandBox
        objectName: "bandBox"
        x: 5
        y: 455
        width: 585
        height: 140
        title: qsTr("Current band")
        namePrefix: "band"
        tips: texts
        current: root.litBand
        controlsEnabled: root.radioControlsEnabled
        onChosen: (value) => root.bandClicked(value)
        columns: 6
        columnSpacing: 20
        rowSpacing: 12
        centredBelowTitle: true
        choices: [
            { value: RadioInterface.Band160, label: "160", tip: "band160" },
            { value: RadioInterface.Band80, label: "80", tip: "band80" },
            { value: RadioInterface.Band40, label: "40", tip: "band40" },
            { value: RadioInterface.Band30, label: "30", tip: "band30" },
            { value: RadioInterface.Band20, label: "20", tip: "band20" },
            { value: RadioInterface.Band17, label: "17", tip: "band17" },
            { value: RadioInterface.Band15, label: "15", tip: "band15" },
            { value: RadioInterface.Band12, label: "12", tip: "band12" },
            { value: RadioInterface.Band10, label: "10", tip: "band10" },
            { value: RadioInterface.Band6, label: "6", tip: "band6" },
            { value: RadioInterface.Band2, label: "2", tip: "band2" },
            { value: RadioInterface.Band70, label: "0.7", tip: "band07" }
        ]
    }

    // 9. Shown while there is no link to the remote box.
    NotConnectedOverlay {
        id: overlay
        x: 0
        y: 60
        width: root.width
        height: root.height - 60
        visible: false
        onOpenSettings: root.openSettings()
    }

    states: [
        State {
            name: "unconnected"
            PropertyChanges { target: root; radioControlsEnabled: false }
            PropertyChanges { target: powerButton; enabled: false; source: "icons/pwr_disabled.svg" }
            PropertyChanges { target: cwButton; enabled: false }
            PropertyChanges { target: logButton; enabled: false }
            PropertyChanges { target: overlay; visible: true }
        },
        State {
            name: "PowerOff"
            PropertyChanges { target: root; radioControlsEnabled: false }
            PropertyChanges { target: powerButton; source: "icons/pwr_off.svg" }
            PropertyChanges { target: overlay; visible: false }
        },
        State {
            name: "PowerOn"
            PropertyChanges { target: root; radioControlsEnabled: true }
            PropertyChanges { target: powerButton; source: "icons/pwr_on.svg" }
            PropertyChanges { target: overlay; visible: false }
        }
    ]
}
