import QtQuick
import BackendInterface
import "Functions.js" as Functions

// Frequency display in hertz, "MMM.kkk.hhh". The mouse wheel over a digit changes the value by
// that digit's weight, one step per wheel event, keeping it between 0 and 999999999. With the
// keyboard focus (a click or Tab gives it) a frequency is typed in kilohertz or megahertz and
// taken with Enter (Escape drops it), and Up/Down and Page Up/Page Down tune by one and ten
// tuning steps.
Rectangle {
    id: spin

    property int value: 0
    property int fontSize: 34
    property string toolTipText: ""
    // The tool tip stays away while this is false (while transmitting, over the meters).
    property bool toolTipAllowed: true
    // The tuning step of the keys, in hertz; 0 tunes nothing.
    property int step: 0
    // What has been typed so far; empty while nothing is typed.
    property string entry: ""
    readonly property int entryValue: Functions.typedFrequency(entry)
    readonly property real zoneWidth: fontSize / 2.0
    readonly property alias text: label.text
    readonly property alias hovered: mouse.containsMouse
    readonly property alias entryText: entryLabel.text

    // Weight of the digit under x (relative to the display), 0 over a separator or outside.
    function weightAt(x) {
        const cell = Math.floor((x - label.x) / spin.zoneWidth)
        if (cell < 0 || cell > 10 || cell === 3 || cell === 7)
            return 0
        const digit = cell - Math.floor(cell / 4)
        return Math.pow(10, 8 - digit)
    }

    function wheelStep(weight, up) {
        if (weight <= 0)
            return
        if (up) {
            if (spin.value < 1000000000 - weight)
                spin.value += weight
        } else if (spin.value >= weight) {
            spin.value -= weight
        }
    }

    // Takes the typed frequency; false (and the entry stays to be mended) when it is none.
    function takeEntry() {
        if (entryValue < 0)
            return false
        value = entryValue
        entry = ""
        return true
    }

    function tune(newValue) {
        entry = ""
        if (step > 0)
            value = newValue
    }

    implicitWidth: 11 * zoneWidth + 2 * label.x
    implicitHeight: label.implicitHeight + 4
    color: "#242424"
    radius: 4
    activeFocusOnTab: true

    onActiveFocusChanged: if (!activeFocus) entry = ""

    Keys.onPressed: (event) => {
        const typed = event.text
        const commanding = event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)
        if (typed.length === 1 && "0123456789.,".indexOf(typed) >= 0 && !commanding) {
            if (entry.length < 10)
                entry += typed
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Backspace:
            if (entry !== "") {
                entry = entry.slice(0, -1)
                event.accepted = true
            }
            return
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (entry !== "") {
                takeEntry()
                event.accepted = true
            }
            return
        case Qt.Key_Escape:
            if (entry !== "") {
                entry = ""
                event.accepted = true
            }
            return
        case Qt.Key_Up:
            tune(Math.min(Functions.freqInc(value, step), 999999999))
            break
        case Qt.Key_Down:
            tune(Functions.freqDec(value, step))
            break
        case Qt.Key_PageUp:
            tune(Functions.tenStepsUp(value, step))
            break
        case Qt.Key_PageDown:
            tune(Functions.tenStepsDown(value, step))
            break
        default:
            return
        }
        event.accepted = true
    }

    FontLoader {
        id: mono
        source: "fonts/Inconsolata.ttf"
    }

    Text {
        id: label
        objectName: "digits"
        x: Math.round(spin.fontSize / 5)
        anchors.verticalCenter: parent.verticalCenter
        text: Functions.freqText(spin.value)
        font.family: mono.name
        font.bold: true
        font.pixelSize: spin.fontSize
        color: "#cecece"
        visible: spin.entry === ""
    }

    // The frequency being typed, with the unit it is read in; red while it is no frequency.
    Text {
        id: entryLabel
        objectName: "entry"
        anchors.fill: parent
        anchors.leftMargin: label.x
        anchors.rightMargin: label.x
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignRight
        visible: spin.entry !== ""
        text: spin.entry + "\u2009" + (Functions.typedInMegahertz(spin.entry) ? "MHz" : "kHz")
        font.family: mono.name
        font.bold: true
        font.pixelSize: spin.fontSize
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        color: spin.entryValue >= 0 || spin.entry === "." || spin.entry === "," ? "#ffd479" : "#ff7a6b"
    }

    // Where the keyboard's typing and tuning go.
    Rectangle {
        objectName: "focusFrame"
        anchors.fill: parent
        color: "transparent"
        radius: spin.radius
        border.width: 2
        border.color: ThemeManager.current.selBtnPressed.border
        visible: spin.activeFocus
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        // A click gives the display the keyboard; it never keys the transmitter.
        acceptedButtons: Qt.LeftButton
        onPressed: spin.forceActiveFocus(Qt.MouseFocusReason)
        onWheel: (wheel) => {
            // A sideways scroll has no direction for the digits.
            if (wheel.angleDelta.y !== 0)
                spin.wheelStep(spin.weightAt(wheel.x), wheel.angleDelta.y > 0)
        }
    }

    // The tool tip is made only while it can be seen.
    Loader {
        active: mouse.containsMouse && spin.toolTipText !== "" && spin.toolTipAllowed && spin.entry === ""
        sourceComponent: TTip {
            parent: spin
            text: spin.toolTipText
            visible: true
        }
    }
}
