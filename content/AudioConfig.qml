import QtQuick
import QtQuick.Layouts
import BackendInterface

// The panel's own sound: the driver, the microphone and the speakers of the operator, and how
// much received audio is held back against a jittery link. Each choice reopens the sound stream.
ConfigBlock {
    title: qsTr("Audio config", "Config widget title")

    FieldLabel {
        objectName: "audioApiLabel"
        text: qsTr("Api")
    }
    ChoiceBox {
        id: apiBox
        objectName: "audioApiBox"
        Layout.fillWidth: true
        model: AudioApiModel {}
        marksChoice: true
        stored: Config.audioApi
        onChosen: (api) => Config.audioApi = api
        FieldTip {
            field: apiBox
            text: qsTr("Audio api select")
        }
    }

    FieldLabel {
        objectName: "microphoneLabel"
        text: qsTr("input audio device")
    }
    ChoiceBox {
        id: inputBox
        objectName: "microphoneBox"
        Layout.fillWidth: true
        model: AudioDeviceModel {
            inputDevice: true
            api: Config.audioApi
        }
        marksChoice: true
        stored: Config.microphone
        onChosen: (device) => Config.microphone = device
        FieldTip {
            field: inputBox
            text: qsTr("audio input tip")
        }
    }

    FieldLabel {
        text: qsTr("output audio device")
    }
    ChoiceBox {
        id: outputBox
        objectName: "playbackBox"
        Layout.fillWidth: true
        model: AudioDeviceModel {
            inputDevice: false
            api: Config.audioApi
        }
        marksChoice: true
        stored: Config.playback
        onChosen: (device) => Config.playback = device
        FieldTip {
            field: outputBox
            text: qsTr("audio output tip")
        }
    }

    FieldLabel {
        text: qsTr("rx audio buffer length (1=20ms)")
    }
    BufferLengthBox {
        id: bufferBox
        objectName: "audioBufferBox"
        Layout.fillWidth: true
        value: Config.audioBufferLen
        onValueChanged: if (Config.audioBufferLen !== value) Config.audioBufferLen = value
        FieldTip {
            field: bufferBox
            text: qsTr("audio buffer lenngth (RX)")
        }
    }
}
