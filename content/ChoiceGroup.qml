import QtQuick

// A titled group of buttons of which the one the radio reported is lit: modes, tuning steps,
// bands. Each entry of choices is { value, label, tip }, tip naming a text of tips, so that the
// tool tips follow a switch of the language. A button's object name is namePrefix_label.
PanelBox {
    id: group
    property var choices: []
    property int current: -1
    property string namePrefix: ""
    property QtObject tips
    property bool controlsEnabled: true
    property int columns: 3
    property int columnSpacing: 4
    property int rowSpacing: 4
    // The buttons stand in the middle of the room below the title, or with the same gap to the
    // bottom as to the sides.
    property bool centredBelowTitle: false
    signal chosen(int value)

    Grid {
        objectName: "buttons"
        anchors.horizontalCenter: parent.horizontalCenter
        y: group.centredBelowTitle ? group.titleBottom + (group.height - group.titleBottom - height) / 2
                                   : group.height - height - (group.width - width) / 2
        columns: group.columns
        columnSpacing: group.columnSpacing
        rowSpacing: group.rowSpacing

        Repeater {
            model: group.choices

            CheckButton {
                required property var modelData
                objectName: group.namePrefix + "_" + modelData.label
                text: modelData.label
                toolTipText: group.tips ? group.tips[modelData.tip] : ""
                checked: group.current === modelData.value
                enabled: group.controlsEnabled
                onClicked: group.chosen(modelData.value)
            }
        }
    }
}
