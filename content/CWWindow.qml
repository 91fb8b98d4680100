import QtQuick
import BackendInterface

// The CW window: four message memories, the keying speed and the text to send, shown through
// the program's CW model, which the main window owns and start-up joins to the control channel
// and the keyer emulator.
TavroWindow {
    id: cwWindow

    required property CWModel model
    // Whether the radio is in CW: only then does the window send anything.
    property bool cwMode: true
    readonly property alias form: form

    objectName: "cwWindow"
    title: qsTr("CW window title")
    width: 600
    height: 300
    minimumWidth: 550
    minimumHeight: 250

    header: Text {
        objectName: "cwHeader"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: qsTr("CW window title")
        color: ThemeManager.current.headerTextColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.headerFontSize
        font.bold: true
    }

    content: CWWindowForm {
        id: form
        anchors.fill: parent
        model: cwWindow.model
        cwMode: cwWindow.cwMode
    }

    // Every showing sends the speed in the box again, also when the settings already hold it
    // (they announce only a change). The signal's argument, not the property: the property may
    // have moved on by the time the handler runs.
    onVisibleChanged: (isShown) => {
        if (!isShown)
            return
        const speed = form.wpmBox.value
        if (Config.cwxWPM !== speed)
            Config.cwxWPM = speed
        else
            cwWindow.model.sendWpm(speed)
        form.input.forceActiveFocus()
    }
}
