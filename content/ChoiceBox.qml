import QtQuick

// Selector of a setting on one of the settings lists (sound drivers, sound devices, serial
// ports): it shows the entry of the `stored` value and announces `chosen` when the operator
// picks one. The list is taken anew whenever it drops down, and the selection then follows the
// stored value again: an entry that came or went never changes what is stored, only a choice
// of the operator does. Several selectors may share one list.
ResizeComboBox {
    id: box

    // The value the setting holds now.
    property string stored
    // Whether the list marks the entry shown here with "*" (lists of one selector only).
    property bool marksChoice: false
    // Counts the changes of the list's texts (its first entry follows the language).
    property int textsChanged: 0

    signal chosen(string value)

    function select() {
        if (!model)
            return
        currentIndex = model.indexOf(stored)
        if (marksChoice)
            model.current = currentIndex
    }

    // Shown without the marks, which belong to the list; a value the list does not hold is shown
    // as the first entry ("disabled"), for nothing can be opened on it.
    displayText: textsChanged >= 0 && currentIndex > 0 ? currentValue : (count > 0 ? textAt(0) : "")

    onStoredChanged: select()
    onActivated: {
        if (marksChoice)
            model.current = currentIndex
        if (currentValue !== stored)
            chosen(currentValue)
    }
    Component.onCompleted: {
        select()
        // Not a Connections on the popup: naming the popup while the box is being made makes
        // the popup before its time, and its entries then take no clicks.
        popup.aboutToShow.connect(() => box.model.refresh())
    }
    Connections {
        target: box.model
        function onModelReset() {
            box.select()
        }
        function onDataChanged() {
            box.textsChanged += 1
        }
    }
}
