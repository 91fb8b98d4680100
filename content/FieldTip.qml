import QtQuick

// Tool tip of a field of the settings screens, made only while the pointer is over the field.
Loader {
    id: tipLoader

    property Item field
    property string text

    active: field !== null && field.hovered && text !== ""
    sourceComponent: TTip {
        parent: tipLoader.field
        text: tipLoader.text
        visible: true
    }
}
