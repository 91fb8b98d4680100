import QtQuick

// The receive buffer's length in 20 ms steps, or "Auto" below 0: the depth then follows the
// link's jitter. "Auto" is typed as shown or in any case.
ThemedSpinBox {
    id: control

    readonly property int autoLength: -1
    readonly property string autoText: qsTr("Auto buffer length")

    from: autoLength
    to: 20
    textFromValue: (value) => value === autoLength ? autoText : String(value)
    valueFromText: (text) => {
        const typed = text.trim()
        if (typed.toLowerCase() === autoText.toLowerCase() || typed.toLowerCase() === "auto")
            return autoLength
        const length = parseInt(typed, 10)
        return isNaN(length) ? control.value : length
    }
    validator: RegularExpressionValidator {
        regularExpression: new RegExp("^\\s*(\\d{1,2}|auto|"
                                      + control.autoText.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
                                      + ")\\s*$", "i")
    }
}
