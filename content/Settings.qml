import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import BackendInterface

// The local settings: where the remote box is and how to log in, the panel's language, colour
// theme and the log level. Every field writes its setting as soon as it changes.
TavroWindow {
    id: settingsWindow

    // The panel's language model; choosing an entry switches the language of the program.
    property LanguageModel languageModel

    readonly property var logLevels: [
        { txt: qsTr("off"), value: 60000 },
        { txt: qsTr("fatal"), value: 50000 },
        { txt: qsTr("error"), value: 40000 },
        { txt: qsTr("warning"), value: 30000 },
        { txt: qsTr("info"), value: 20000 },
        { txt: qsTr("debug"), value: 10000 },
        { txt: qsTr("trace"), value: 0 }
    ]

    objectName: "settingsWindow"
    title: qsTr("Config title")
    width: body.implicitWidth
    height: body.implicitHeight + headerHeight

    component FieldLabel: Text {
        color: ThemeManager.current.textColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.windowFontSize
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }

    // Tool tip of a field, made only while the pointer is over it.
    component FieldTip: Loader {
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

    component Field: ThemedTextField {
        Layout.fillWidth: true
        Layout.preferredWidth: 200
    }

    // Every field is as tall as the others and takes its colours from the theme.
    component PortBox: ThemedSpinBox {
        Layout.fillWidth: true
        from: 0
        to: 65535
        editable: true
        wheelEnabled: true
        validator: IntValidator {
            bottom: 0
            top: 65535
        }
    }

    header: Text {
        id: headerText
        objectName: "settingsHeader"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: qsTr("Config title")
        color: ThemeManager.current.headerTextColor
        font.family: ThemeManager.current.windowFont.family
        font.pixelSize: ThemeManager.current.headerFontSize
        font.bold: true
    }

    content: Item {
        id: body

        implicitWidth: grid.implicitWidth + 2 * grid.anchors.margins
        implicitHeight: grid.implicitHeight + 2 * grid.anchors.margins

        GridLayout {
            id: grid
            anchors.fill: parent
            anchors.margins: 12
            columns: 2
            columnSpacing: 10
            rowSpacing: 6

            FieldLabel {
                objectName: "addressLabel"
                text: qsTr("Address radio")
            }
            Field {
                id: addressField
                objectName: "addressField"
                text: Config.address
                placeholderText: qsTr("adress (input area)")
                onTextChanged: if (Config.address !== text) Config.address = text
                FieldTip {
                    field: addressField
                    text: qsTr("address input tip")
                }
            }

            FieldLabel {
                objectName: "loginLabel"
                text: qsTr("Login (label)")
            }
            Field {
                id: loginField
                objectName: "loginField"
                text: Config.user
                placeholderText: qsTr("login")
                onTextChanged: if (Config.user !== text) Config.user = text
                FieldTip {
                    field: loginField
                    text: qsTr("login input tip")
                }
            }

            FieldLabel {
                objectName: "passwordLabel"
                text: qsTr("Password")
            }
            Field {
                id: passwordField
                objectName: "passwordField"
                text: Config.password
                echoMode: TextInput.Password
                passwordCharacter: "*"
                // The password stays out of input method dictionaries and suggestions.
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onTextChanged: if (Config.password !== text) Config.password = text
                FieldTip {
                    field: passwordField
                    text: qsTr("password input tip")
                }
            }

            FieldLabel {
                objectName: "tcpPortLabel"
                text: qsTr("TCP port")
            }
            PortBox {
                id: tcpPortBox
                objectName: "tcpPortBox"
                value: Config.tcpPort
                onValueChanged: if (Config.tcpPort !== value) Config.tcpPort = value
                FieldTip {
                    field: tcpPortBox
                    text: qsTr("tcp port input tip")
                }
            }

            FieldLabel {
                objectName: "udpPortLabel"
                text: qsTr("UDP port")
            }
            PortBox {
                id: udpPortBox
                objectName: "udpPortBox"
                value: Config.udpPort
                onValueChanged: if (Config.udpPort !== value) Config.udpPort = value
                FieldTip {
                    field: udpPortBox
                    text: qsTr("udp port input tip")
                }
            }

            FieldLabel {
                objectName: "languageLabel"
                text: qsTr("Language")
            }
            ResizeComboBox {
                id: languageBox
                objectName: "languageBox"
                Layout.fillWidth: true
                model: settingsWindow.languageModel
                textRole: "name"
                valueRole: "lang"
                // No entry is current until the stored language is chosen on completion.
                currentIndex: -1
                onCurrentIndexChanged: {
                    if (currentIndex >= 0 && settingsWindow.languageModel)
                        settingsWindow.languageModel.setCurrent(currentIndex)
                }
                Component.onCompleted: {
                    if (!settingsWindow.languageModel)
                        return
                    // A stored language without a translation of its own runs in the first one,
                    // as at start-up; the selector shows that one.
                    const stored = settingsWindow.languageModel.indexOf(Config.lang)
                    currentIndex = stored >= 0 ? stored : 0
                }

                contentItem: Row {
                    leftPadding: 6
                    spacing: 6
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        height: 20
                        fillMode: Image.PreserveAspectFit
                        sourceSize.height: 20
                        visible: source.toString() !== ""
                        source: settingsWindow.languageModel
                                ? settingsWindow.languageModel.getFlag(languageBox.currentIndex) : ""
                    }
                    Text {
                        objectName: "languageText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: settingsWindow.languageModel
                              ? settingsWindow.languageModel.getText(languageBox.currentIndex) : ""
                        font: languageBox.font
                        color: ThemeManager.current.btnNormal.text
                    }
                }

                delegate: ItemDelegate {
                    required property int index
                    required property string name
                    required property string flag

                    width: languageBox.width
                    highlighted: languageBox.highlightedIndex === index
                    contentItem: Row {
                        spacing: 6
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            height: 20
                            fillMode: Image.PreserveAspectFit
                            sourceSize.height: 20
                            source: flag
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: name
                            font: languageBox.font
                            color: ThemeManager.current.btnNormal.text
                        }
                    }
                }

                FieldTip {
                    field: languageBox
                    text: qsTr("language input tip")
                }
            }

            FieldLabel {
                objectName: "logLevelLabel"
                text: qsTr("LogLevel")
            }
            ResizeComboBox {
                id: logLevelBox
                objectName: "logLevelBox"
                Layout.fillWidth: true
                model: settingsWindow.logLevels
                currentIndex: -1
                onCurrentValueChanged: if (currentIndex >= 0) Config.setLogLevel(currentValue)
                Component.onCompleted: currentIndex = indexOfValue(Number(Config.logLevel()))
            }

            FieldLabel {
                objectName: "themeLabel"
                text: qsTr("Theme")
            }
            ResizeComboBox {
                id: themeBox
                objectName: "themeBox"

                // Set while the list is refilled, when the current text changes without a choice.
                property bool filling: false

                function fill(selected) {
                    filling = true
                    const names = ThemeManager.allThemes()
                    model = names
                    currentIndex = names.indexOf(selected)
                    filling = false
                }

                Layout.fillWidth: true
                textRole: ""
                valueRole: ""
                onCurrentTextChanged: {
                    if (!filling && currentText !== "")
                        ThemeManager.setCurrent(currentText)
                }
                // The stored theme; when none is stored (or it is gone) the one in use.
                Component.onCompleted: {
                    const stored = Config.theme()
                    fill(ThemeManager.allThemes().indexOf(stored) >= 0 ? stored : ThemeManager.current.name)
                }

                Connections {
                    target: ThemeManager
                    function onThemesLoaded() {
                        themeBox.fill(ThemeManager.current.name)
                    }
                    function onCurrentChanged() {
                        if (themeBox.currentText !== ThemeManager.current.name)
                            themeBox.fill(ThemeManager.current.name)
                    }
                }
            }
        }
    }
}
