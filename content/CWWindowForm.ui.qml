import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import BackendInterface

// Content of the CW window: the memories F1, F4 (first row) and F5, F8 (second row), the speed
// and the text area.
Item {
    id: form

    property CWModel model
    property bool cwMode: true
    readonly property alias wpmBox: wpmBox
    readonly property alias input: input
    readonly property alias notice: notice

    implicitWidth: 550
    implicitHeight: 220

    component MemoryLabel: Text {
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        Layout.alignment: Qt.AlignVCenter
    }

    // A memory's text, stored when an edit is finished; Escape goes back to the text area.
    component MemoryField: ThemedTextField {
        property string setting
        property Item focusOnEscape

        Layout.fillWidth: true
        Component.onCompleted: text = Config[setting]
        onEditingFinished: Config[setting] = text
        Keys.onEscapePressed: focusOnEscape.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: 8
            rowSpacing: 4

            MemoryLabel {
                text: qsTr("F1")
            }
            MemoryField {
                objectName: "f1Field"
                focusOnEscape: input
                setting: "cwxF1"
            }
            MemoryField {
                objectName: "f4Field"
                focusOnEscape: input
                setting: "cwxF4"
            }
            MemoryLabel {
                text: qsTr("F4")
            }
            MemoryLabel {
                text: qsTr("F5")
            }
            MemoryField {
                objectName: "f5Field"
                focusOnEscape: input
                setting: "cwxF5"
            }
            MemoryField {
                objectName: "f8Field"
                focusOnEscape: input
                setting: "cwxF8"
            }
            MemoryLabel {
                text: qsTr("F8")
            }
        }

        RowLayout {
            spacing: 8

            MemoryLabel {
                text: qsTr("WPM")
            }
            // The speeds the settings keep; the box may key at another one, which it reports
            // and the box then shows.
            ThemedSpinBox {
                id: wpmBox
                objectName: "wpmBox"
                from: form.model ? form.model.minimumWpm : 1
                to: form.model ? form.model.maximumWpm : 300
                editable: true
                value: Config.cwxWPM
                onValueModified: Config.cwxWPM = value
            }

            // Why typing sends nothing now.
            Text {
                id: notice
                objectName: "cwNotice"
                Layout.fillWidth: true
                visible: text !== ""
                text: !form.cwMode ? qsTr("The radio is not in CW mode: nothing is sent.")
                                   : (form.model && !form.model.linkUp
                                      ? qsTr("No link to the remote box: what is typed is not sent.") : "")
                color: ThemeManager.current.textColor
                font.family: ThemeManager.current.windowFont.family
                font.pixelSize: ThemeManager.current.windowFontSize
                wrapMode: Text.WordWrap
            }
        }

        CWInput {
            id: input
            objectName: "cwInput"
            model: form.model
            sending: form.cwMode
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
