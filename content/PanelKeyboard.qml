import QtQuick
import BackendInterface
import "Functions.js" as Functions

// The panel's keys beside the frequency displays' own (digits, Enter, Escape, arrows, pages):
//   Space (held)       transmit
//   B / Shift+B        band up / down
//   M / Shift+M        next / previous mode
//   A                  swap VFO A and VFO B
//   S                  split on / off
// Letters are known by their key, so they work with a Cyrillic layout too (И, Ь, Ф, Ы).
QtObject {
    id: keyboard

    required property Item panel
    // Whether Space is held down for transmitting.
    property bool pttHeld: false

    readonly property var modes: [RadioInterface.AM, RadioInterface.LSB, RadioInterface.USB,
        RadioInterface.CW, RadioInterface.NFM, RadioInterface.FM]

    // The Latin letter of the key, or the Cyrillic one on the same key of the Russian layout.
    function isKey(event, latin, cyrillic) {
        return event.key === latin || event.key === cyrillic.charCodeAt(0)
    }

    function cycleMode(direction) {
        const at = modes.indexOf(panel.modulation)
        const next = at < 0 ? 0 : (at + direction + modes.length) % modes.length
        panel.modulationClicked(modes[next])
    }

    function moveBand(direction) {
        const band = Functions.nextBand(panel.litBand, panel.vfoA.value, direction)
        if (band >= 0)
            panel.bandClicked(band)
    }

    // True when the key was one of these.
    function pressed(event) {
        if (!panel.radioControlsEnabled)
            return false
        const commanding = event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)
        if (commanding)
            return false
        const shifted = (event.modifiers & Qt.ShiftModifier) !== 0
        if (event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat)
                pttHeld = true
        } else if (isKey(event, Qt.Key_B, "И")) {
            moveBand(shifted ? -1 : 1)
        } else if (isKey(event, Qt.Key_M, "Ь")) {
            cycleMode(shifted ? -1 : 1)
        } else if (isKey(event, Qt.Key_A, "Ф") && !shifted) {
            panel.abButton.clicked()
        } else if (isKey(event, Qt.Key_S, "Ы") && !shifted) {
            panel.splitButton.clicked()
        } else {
            return false
        }
        return true
    }

    function released(event) {
        if (event.key !== Qt.Key_Space || event.isAutoRepeat)
            return false
        pttHeld = false
        return true
    }
}
