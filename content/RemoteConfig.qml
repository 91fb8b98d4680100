import QtQuick
import QtQuick.Layouts
import BackendInterface

// The remote box's own configuration: which radio it drives and how, its sound cards, keying
// and audio framing. The box is the master: a change goes to the box at once, and a field shows
// what the box reports back, never only what was asked. Read left to right, four columns.
Item {
    id: view

    // The box's configuration as last reported; the panel shows the radio it drives.
    property RemoteConfigModel rmodel
    // Asks before Power OFF, Reboot and Reset.
    readonly property alias confirmDialog: confirmDialog

    implicitWidth: grid.implicitWidth + 2 * grid.anchors.margins
    implicitHeight: grid.implicitHeight + 2 * grid.anchors.margins

    // Every field of the box's configuration; each one names the setting it shows.
    readonly property var fields: [radioTypeBox, ttyPortBox, pinTimeBox, ttySpeedBox, soundInBox, ttyBitsBox,
        soundOutBox, ttyParityBox, cwTailBox, ttyStopBitsBox, cwLeadBox, mtuBox, rtsBox, rtsInvertBox,
        compressBox, dtrBox, dtrInvertBox, sendAudioBox, powerOffTimeBox, txBufferBox, pttByCatBox]

    function show(field) {
        field.show(rmodel[field.setting])
    }

    // A choice from one of the box's lists.
    component RemoteChoice: ResizeComboBox {
        id: choice

        required property string setting
        property var list
        property var shown

        signal edited(var value)

        function show(value) {
            shown = value
            const row = list.indexOf(String(value))
            currentIndex = row >= 0 ? row : indexOfValue(value)
        }

        Layout.fillWidth: true
        model: list
        onActivated: edited(currentValue)

        // The box sends its lists after the settings they choose from.
        Connections {
            target: choice.list
            function onLayoutChanged() {
                choice.show(choice.shown)
            }
            function onModelReset() {
                choice.show(choice.shown)
            }
        }
    }

    component RemoteSpin: ThemedSpinBox {
        required property string setting

        signal edited(var value)

        function show(reported) {
            value = reported
        }

        Layout.fillWidth: true
        // Only the operator's changes go to the box: a value the box reported outside the range
        // (0 before its first report) is never sent back clamped.
        onValueModified: edited(value)
    }

    component RemoteCheck: ThemedCheckBox {
        required property string setting

        signal edited(var value)

        function show(reported) {
            checked = reported
        }

        onToggled: edited(checked)
    }

    // Each field starts from the model and asks the box for what the operator sets.
    Component.onCompleted: {
        for (const field of fields) {
            show(field)
            field.edited.connect((value) => { rmodel[field.setting] = value })
        }
    }

    // The box reports every setting it applies, also an unchanged one: the field then shows it
    // again, even where the operator asked for something else.
    Connections {
        target: view.rmodel
        function onRadioTypeChanged() { view.show(radioTypeBox) }
        function onTtyPortChanged() { view.show(ttyPortBox) }
        function onRemPinTimeOnChanged() { view.show(pinTimeBox) }
        function onTtySpeedChanged() { view.show(ttySpeedBox) }
        function onTtyBitsChanged() { view.show(ttyBitsBox) }
        function onTtyParityChanged() { view.show(ttyParityBox) }
        function onTtyStopBitsChanged() { view.show(ttyStopBitsBox) }
        function onCwTailTimeChanged() { view.show(cwTailBox) }
        function onCwLeadTimeChanged() { view.show(cwLeadBox) }
        function onMtuSizeChanged() { view.show(mtuBox) }
        function onRtsChanged() { view.show(rtsBox) }
        function onRtsInvertChanged() { view.show(rtsInvertBox) }
        function onCompressAudioChanged() { view.show(compressBox) }
        function onDtrChanged() { view.show(dtrBox) }
        function onDtrInvertChanged() { view.show(dtrInvertBox) }
        function onSendAudioWhenTxChanged() { view.show(sendAudioBox) }
        function onTimeoutPowerOffChanged() { view.show(powerOffTimeBox) }
        function onAudioBufLenChanged() { view.show(txBufferBox) }
        function onPttByCatChanged() { view.show(pttByCatBox) }
        // The box names its default sound card so; the selection stays where it is.
        function onSoundInChanged() {
            if (view.rmodel.soundIn !== view.rmodel.defaultValue)
                view.show(soundInBox)
        }
        function onSoundOutChanged() {
            if (view.rmodel.soundOut !== view.rmodel.defaultValue)
                view.show(soundOutBox)
        }
    }

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: 12
        columns: 4
        columnSpacing: 10
        rowSpacing: 6

        FieldLabel {
            text: qsTr("radio select")
        }
        RemoteChoice {
            id: radioTypeBox
            objectName: "radioTypeBox"
            setting: "radioType"
            list: view.rmodel.radioTypesModel
        }
        FieldLabel {
            text: qsTr("tty port")
        }
        RemoteChoice {
            id: ttyPortBox
            objectName: "ttyPortBox"
            setting: "ttyPort"
            list: view.rmodel.ttyPortModel
        }

        FieldLabel {
            text: qsTr("time turn on pin, sec")
        }
        RemoteSpin {
            id: pinTimeBox
            objectName: "pinTimeBox"
            setting: "remPinUpTimeOn"
            from: 0
            to: 20
        }
        FieldLabel {
            text: qsTr("speed tty")
        }
        RemoteChoice {
            id: ttySpeedBox
            objectName: "ttySpeedBox"
            setting: "ttySpeed"
            list: view.rmodel.ttySpeedModel
        }

        FieldLabel {
            text: qsTr("sound card in")
        }
        RemoteChoice {
            id: soundInBox
            objectName: "soundInBox"
            setting: "soundIn"
            list: view.rmodel.soundInModel
        }
        FieldLabel {
            text: qsTr("bits tty")
        }
        RemoteChoice {
            id: ttyBitsBox
            objectName: "ttyBitsBox"
            setting: "ttyBits"
            list: view.rmodel.ttyBitsModel
        }

        FieldLabel {
            text: qsTr("sound card out")
        }
        RemoteChoice {
            id: soundOutBox
            objectName: "soundOutBox"
            setting: "soundOut"
            list: view.rmodel.soundOutModel
        }
        FieldLabel {
            text: qsTr("parity tty")
        }
        RemoteChoice {
            id: ttyParityBox
            objectName: "ttyParityBox"
            setting: "ttyParity"
            list: view.rmodel.ttyParityModel
        }

        FieldLabel {
            text: qsTr("cw tail time, ms")
        }
        RemoteSpin {
            id: cwTailBox
            objectName: "cwTailBox"
            setting: "cwTailTime"
            from: 0
            to: 2000
        }
        FieldLabel {
            text: qsTr("stop bits tty")
        }
        RemoteChoice {
            id: ttyStopBitsBox
            objectName: "ttyStopBitsBox"
            setting: "ttyStopBits"
            list: view.rmodel.ttyStopBitsModel
        }

        FieldLabel {
            text: qsTr("cw lead time, ms")
        }
        RemoteSpin {
            id: cwLeadBox
            objectName: "cwLeadBox"
            setting: "cwLeadTime"
            from: 0
            to: 2000
        }
        FieldLabel {
            text: qsTr("MTU length, bytes")
        }
        RemoteSpin {
            id: mtuBox
            objectName: "mtuBox"
            setting: "mtuSize"
            from: 800
            to: 1500
        }

        FieldLabel {
            text: qsTr("cat rts")
        }
        RemoteChoice {
            id: rtsBox
            objectName: "rtsBox"
            setting: "rts"
            list: view.rmodel.rtsModel
        }
        RemoteCheck {
            id: rtsInvertBox
            objectName: "rtsInvertBox"
            setting: "rtsInvert"
            text: qsTr("invert RTS")
        }
        RemoteCheck {
            id: compressBox
            objectName: "compressBox"
            setting: "compressAudio"
            text: qsTr("compress audio")
        }

        FieldLabel {
            text: qsTr("cat dtr")
        }
        RemoteChoice {
            id: dtrBox
            objectName: "dtrBox"
            setting: "dtr"
            list: view.rmodel.dtrModel
        }
        RemoteCheck {
            id: dtrInvertBox
            objectName: "dtrInvertBox"
            setting: "dtrInvert"
            text: qsTr("invert DTR")
        }
        RemoteCheck {
            id: sendAudioBox
            objectName: "sendAudioBox"
            setting: "sendAudioWhenTx"
            text: qsTr("send audio in TX")
        }

        FieldLabel {
            text: qsTr("autoOff, min")
        }
        RemoteSpin {
            id: powerOffTimeBox
            objectName: "powerOffTimeBox"
            setting: "timeoutPowerOff"
            from: 0
            to: 20
        }
        FieldLabel {
            text: qsTr("tx audio buffer (1=20ms)")
        }
        RemoteSpin {
            id: txBufferBox
            objectName: "txBufferBox"
            setting: "audioBufLen"
            from: 0
            to: 20
        }

        RemoteCheck {
            id: pttByCatBox
            objectName: "pttByCatBox"
            setting: "pttByCat"
            text: qsTr("ptt use cat command")
        }
        FieldLabel {
            objectName: "boxVersion"
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            text: qsTr("Box version:") + view.rmodel.remoteBoxVersion
        }
        FieldLabel {
            text: qsTr(" ")
        }
        FieldLabel {
            text: qsTr(" ")
        }

        // Nothing of these can be undone from here: each asks first.
        AnyButton {
            objectName: "powerOffButton"
            Layout.fillWidth: true
            text: qsTr("Power off")
            onClicked: view.confirm(qsTr("confirm power off"), text, () => view.rmodel.powerOff())
        }
        AnyButton {
            objectName: "rebootButton"
            Layout.fillWidth: true
            text: qsTr("Reboot")
            onClicked: view.confirm(qsTr("confirm reboot"), text, () => view.rmodel.reboot())
        }
        AnyButton {
            objectName: "resetButton"
            Layout.fillWidth: true
            text: qsTr("Reset")
            onClicked: view.confirm(qsTr("confirm reset"), text, () => view.rmodel.reset())
        }
    }

    // The action waiting for the operator's word.
    property var pendingAction: null

    function confirm(message, actionText, action) {
        pendingAction = action
        confirmDialog.text = message
        confirmDialog.actionText = actionText
        confirmDialog.open()
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "confirmDialog"
        onConfirmed: {
            const action = view.pendingAction
            view.pendingAction = null
            if (action)
                action()
        }
        onClosed: view.pendingAction = null
    }
}
