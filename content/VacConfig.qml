import QtQuick
import QtQuick.Layouts
import BackendInterface

// The virtual audio cable that digital-mode programs play into and listen to: its driver, its
// two ends, its buffer and its levels. Each choice reopens the cable's sound stream.
ConfigBlock {
    title: qsTr("VAC Audio config")

    FieldLabel {
        objectName: "vacApiLabel"
        text: qsTr("Api", "Vac widget")
    }
    ChoiceBox {
        id: apiBox
        objectName: "vacApiBox"
        Layout.fillWidth: true
        model: AudioApiModel {
            forVirtual: true
            // Taken again: the list was made before it knew it is the cable's.
            Component.onCompleted: refresh()
        }
        marksChoice: true
        stored: Config.vacApi
        onChosen: (api) => Config.vacApi = api
        FieldTip {
            field: apiBox
            text: qsTr("Audio api select", "Vac widget")
        }
    }

    FieldLabel {
        text: qsTr("input audio device", "Vac widget")
    }
    ChoiceBox {
        id: inputBox
        objectName: "vacInputBox"
        Layout.fillWidth: true
        model: AudioDeviceModel {
            inputDevice: true
            api: Config.vacApi
        }
        marksChoice: true
        stored: Config.vacInput
        onChosen: (device) => Config.vacInput = device
        FieldTip {
            field: inputBox
            text: qsTr("audio input tip", "Vac widget")
        }
    }

    FieldLabel {
        text: qsTr("output audio device", "Vac widget")
    }
    ChoiceBox {
        id: outputBox
        objectName: "vacOutputBox"
        Layout.fillWidth: true
        model: AudioDeviceModel {
            inputDevice: false
            api: Config.vacApi
        }
        marksChoice: true
        stored: Config.vacOutput
        onChosen: (device) => Config.vacOutput = device
        FieldTip {
            field: outputBox
            text: qsTr("audio output tip", "Vac widget")
        }
    }

    FieldLabel {
        text: qsTr("vac audio buffer length (1=20ms)")
    }
    BufferLengthBox {
        id: bufferBox
        objectName: "vacBufferBox"
        Layout.fillWidth: true
        value: Config.vacAudioBufferLen
        onValueChanged: if (Config.vacAudioBufferLen !== value) Config.vacAudioBufferLen = value
        FieldTip {
            field: bufferBox
            text: qsTr("vac audio buffer lenngth (RX)")
        }
    }

    FieldLabel {
        text: qsTr("vac output level")
    }
    ThemedSpinBox {
        id: outputLevelBox
        objectName: "vacOutputLevelBox"
        Layout.fillWidth: true
        from: 0
        to: 100
        value: Config.vacOutputLevel
        onValueChanged: if (Config.vacOutputLevel !== value) Config.vacOutputLevel = value
        FieldTip {
            field: outputLevelBox
            text: qsTr("vac output level 0..100%")
        }
    }

    FieldLabel {
        text: qsTr("vac input level")
    }
    ThemedSpinBox {
        id: inputLevelBox
        objectName: "vacInputLevelBox"
        Layout.fillWidth: true
        from: 0
        to: 100
        value: Config.vacInputLevel
        onValueChanged: if (Config.vacInputLevel !== value) Config.vacInputLevel = value
        FieldTip {
            field: inputLevelBox
            text: qsTr("vac input level 0..100%")
        }
    }
}
