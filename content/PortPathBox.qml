import QtQuick
import BackendInterface

// Selector of a serial port that also takes the path of a port typed in: the end of a virtual
// serial pair ("socat pty,link=/tmp/cat-a ..."), or any device the list does not name. The
// list drops down from the arrow; Enter, or leaving the field, chooses what was typed, and an
// emptied field, which shows "disabled", takes the port away. Escape drops what was typed.
ChoiceBox {
    id: box

    // The field, when nobody is typing in it: the chosen port's bare name, or nothing, which
    // shows as the first entry ("disabled").
    readonly property string shownText: currentIndex > 0 ? currentValue : ""
    // Whether the operator has typed in the field since the last choice.
    property bool typing: false

    // The port a typed text stands for: an entry's value, an entry's text (a busy port's
    // "*name", "disabled"), a listed system port by its path (/dev/ttyS0 for ttyS0), or else the
    // text itself, a path.
    function portTyped(typed) {
        const text = typed.trim()
        if (text === "" || indexOfValue(text) >= 0)
            return text
        const row = find(text)
        if (row >= 0)
            return valueAt(row)
        const bare = text.startsWith("/dev/") ? text.substring(5) : ""
        return bare !== "" && indexOfValue(bare) > 0 ? bare : text
    }

    function choose(typed) {
        const port = portTyped(typed)
        revert()
        if (port !== stored)
            chosen(port)
        // The box may have moved to no entry while it took the text: it shows the choice again.
        Qt.callLater(box.select)
    }

    function revert() {
        typing = false
        field.text = Qt.binding(() => box.shownText)
    }

    // A long path does not widen the settings window: the field scrolls.
    implicitWidth: Math.min(widestText, 16 * font.pixelSize) + leftPadding + rightPadding + 30
    // The field ends before the arrow: a click there drops the list down.
    rightPadding: indicator.width + 12
    editable: true
    // The text as typed, or as completed from the list's entries.
    onAccepted: choose(editText)

    contentItem: ThemedTextField {
        id: field
        objectName: box.objectName + "Path"

        leftPadding: 6
        rightPadding: 2
        text: box.shownText
        // "disabled", as the other selectors show it.
        placeholderText: box.count > 0 ? box.textAt(0) : ""
        placeholderTextColor: color
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        // The box draws the frame, and its tool tip shows over the field too.
        background: Item {}
        hoverEnabled: false

        onTextEdited: box.typing = true
        // Leaving the field with a path typed in chooses it, as Enter does.
        onActiveFocusChanged: {
            if (!activeFocus && box.typing)
                box.choose(box.editText)
        }
        // With nothing typed, Escape is the window's.
        Keys.onEscapePressed: (event) => {
            event.accepted = box.typing
            box.revert()
        }
    }
}
