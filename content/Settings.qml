import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import BackendInterface

// The local settings: where the remote box is and how to log in, the panel's language, colour
// theme and log level, the sound devices of the panel and of the virtual audio cable, the serial
// ports of the accessories, the paddle's sidetone, the TCI server and the transmit time-out. Every
// field writes its setting as soon as it changes, and the program follows at once.
TavroWindow {
    id: settingsWindow

    // The panel's language model; choosing an entry switches the language of the program.
    property LanguageModel languageModel
    // What the TCI server reports about its listening.
    property ListenerState tciState

    readonly property var logLevels: [
        { txt: qsTr("off"), value: 60000 },
        { txt: qsTr("fatal"), value: 50000 },
        { txt: qsTr("error"), value: 40000 },
        { txt: qsTr("warning"), value: 30000 },
        { txt: qsTr("info"), value: 20000 },
        { txt: qsTr("debug"), value: 10000 },
        { txt: qsTr("trace"), value: 0 }
    ]

    // Puts the keyboard into the password field, its text selected to be typed over.
    function editPassword() {
        passwordField.forceActiveFocus()
        passwordField.selectAll()
    }

    objectName: "settingsWindow"
    title: qsTr("Config title")
    width: body.implicitWidth
    height: body.implicitHeight + headerHeight

    component Field: ThemedTextField {
        Layout.fillWidth: true
        Layout.preferredWidth: 200
    }

    component PortBox: ThemedSpinBox {
        Layout.fillWidth: true
        from: 0
        to: 65535
    }

    // A serial port of an accessory, on the window's one port list, or a path typed in.
    component SerialPortBox: PortPathBox {
        Layout.fillWidth: true
        model: serialPorts
    }

    // One list of the system's serial ports for the four port selectors, taken when the window
    // is made and again whenever one of them drops down; the ports the accessories are set to
    // are on it whenever they are there, also where only their path names them.
    SerialPortModel {
        id: serialPorts
        objectName: "serialPorts"
        namedPorts: [Config.footSwitchPortName, Config.cwKeyComPort, Config.winkeyPort, Config.catPort]
    }

    header: HeaderText {
        id: headerText
        objectName: "settingsHeader"
        text: qsTr("Config title")
    }

    content: Item {
        id: body

        implicitWidth: columns.implicitWidth + 2 * columns.anchors.margins
        implicitHeight: columns.implicitHeight + 2 * columns.anchors.margins

        RowLayout {
            id: columns
            anchors.fill: parent
            anchors.margins: 12
            spacing: 20

            // The box and the panel: connection, language, log level, colours and sound.
            GridLayout {
                id: connectionColumn
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: false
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
                    // Counts the changes of the names, which follow the language.
                    property int namesChanged: 0
                    Connections {
                        target: settingsWindow.languageModel
                        function onDataChanged() {
                            languageBox.namesChanged += 1
                        }
                    }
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
                            objectName: "languageFlag"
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
                            text: settingsWindow.languageModel && languageBox.namesChanged >= 0
                                  ? settingsWindow.languageModel.getText(languageBox.currentIndex) : ""
                            font: languageBox.font
                            color: ThemeManager.current.btnNormal.text
                        }
                    }

                    delegate: ItemDelegate {
                        id: languageEntry
                        required property int index
                        required property string name
                        required property string flag

                        width: languageBox.width
                        highlighted: languageBox.highlightedIndex === index
                        background: Rectangle {
                            color: languageEntry.highlighted ? ThemeManager.current.btnPressed.background
                                                             : ThemeManager.current.btnNormal.background
                        }
                        contentItem: Row {
                            spacing: 6
                            Image {
                                objectName: "languageEntryFlag"
                                anchors.verticalCenter: parent.verticalCenter
                                height: 20
                                fillMode: Image.PreserveAspectFit
                                sourceSize.height: 20
                                source: flag
                            }
                            Text {
                                objectName: "languageEntryText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: name
                                font: languageBox.font
                                color: languageEntry.highlighted ? ThemeManager.current.btnPressed.text
                                                                 : ThemeManager.current.btnNormal.text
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
                    // Only the operator's choice sets the level: the list is made anew when the
                    // language changes, and then shows the level in force again.
                    onActivated: Config.setLogLevel(currentValue)
                    onModelChanged: showLevelInForce()
                    Component.onCompleted: showLevelInForce()

                    function showLevelInForce() {
                        currentIndex = indexOfValue(Number(Config.logLevel()))
                    }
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

                AudioConfig {
                    id: audioConfig
                    objectName: "audioConfig"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                }
            }

            // The station around the box: the accessories' serial ports, the paddle's sidetone, the
            // TCI server for local programs and the virtual audio cable of digital-mode programs.
            GridLayout {
                id: stationColumn
                Layout.alignment: Qt.AlignTop
                Layout.fillHeight: false
                columns: 2
                columnSpacing: 10
                rowSpacing: 6

                FieldLabel {
                    objectName: "footSwitchPortLabel"
                    text: qsTr("foot switch PORT")
                }
                SerialPortBox {
                    id: footSwitchPortBox
                    objectName: "footSwitchPortBox"
                    stored: Config.footSwitchPortName
                    onChosen: (port) => Config.footSwitchPortName = port
                    FieldTip {
                        field: footSwitchPortBox
                        text: qsTr("foot switch port input tip")
                    }
                }

                FieldLabel {
                    objectName: "cwPortLabel"
                    text: qsTr("CW port")
                }
                SerialPortBox {
                    id: cwPortBox
                    objectName: "cwPortBox"
                    stored: Config.cwKeyComPort
                    onChosen: (port) => Config.cwKeyComPort = port
                    FieldTip {
                        field: cwPortBox
                        text: qsTr("CW port input tip")
                    }
                }

                FieldLabel {
                    objectName: "cwPitchLabel"
                    text: qsTr("CW Pitch")
                }
                ThemedSpinBox {
                    id: cwPitchBox
                    objectName: "cwPitchBox"
                    Layout.fillWidth: true
                    from: 400
                    to: 1200
                    value: Config.cwxPitchFreq
                    onValueChanged: if (Config.cwxPitchFreq !== value) Config.cwxPitchFreq = value
                    FieldTip {
                        field: cwPitchBox
                        text: qsTr("CW pitch freq in HZ")
                    }
                }

                FieldLabel {
                    objectName: "cwPitchLevelLabel"
                    text: qsTr("CW Pitch level")
                }
                ThemedSpinBox {
                    id: cwPitchLevelBox
                    objectName: "cwPitchLevelBox"
                    Layout.fillWidth: true
                    from: 0
                    to: 100
                    value: Config.cwxPitchLevel
                    onValueChanged: if (Config.cwxPitchLevel !== value) Config.cwxPitchLevel = value
                    FieldTip {
                        field: cwPitchLevelBox
                        text: qsTr("CW pitch level 0..100%")
                    }
                }

                FieldLabel {
                    objectName: "winkeyPortLabel"
                    text: qsTr("Winkey serial port")
                }
                SerialPortBox {
                    id: winkeyPortBox
                    objectName: "winkeyPortBox"
                    stored: Config.winkeyPort
                    onChosen: (port) => Config.winkeyPort = port
                    FieldTip {
                        field: winkeyPortBox
                        text: qsTr("winkey port input tip")
                    }
                }

                FieldLabel {
                    objectName: "catPortLabel"
                    text: qsTr("CAT port")
                }
                SerialPortBox {
                    id: catPortBox
                    objectName: "catPortBox"
                    stored: Config.catPort
                    onChosen: (port) => Config.catPort = port
                    FieldTip {
                        field: catPortBox
                        text: qsTr("cat port input tip")
                    }
                }

                FieldLabel {
                    objectName: "tciPortLabel"
                    text: qsTr("TCI port")
                }
                PortBox {
                    id: tciPortBox
                    objectName: "tciPortBox"
                    value: Config.tciPort
                    onValueChanged: if (Config.tciPort !== value) Config.tciPort = value
                    FieldTip {
                        field: tciPortBox
                        text: qsTr("tci port input tip")
                    }
                }

                // Whether local programs can reach the TCI server now, and if not, why.
                Text {
                    objectName: "tciStateText"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    Layout.maximumWidth: 420
                    // One line: the layout knows a text's height only at its width unwrapped.
                    elide: Text.ElideRight
                    readonly property ListenerState listener: settingsWindow.tciState
                    text: !listener || !listener.known ? qsTr("TCI server: not started yet")
                          : listener.listening ? qsTr("TCI server: listening on port %1").arg(listener.port)
                          : qsTr("TCI server: cannot listen on port %1 (%2)").arg(listener.port).arg(listener.problem)
                    color: ThemeManager.current.textColor
                    font.family: ThemeManager.current.windowFont.family
                    font.pixelSize: ThemeManager.current.windowFontSize
                }

                FieldLabel {
                    objectName: "tciAllAddressesLabel"
                    text: qsTr("TCI all addresses")
                }
                ThemedCheckBox {
                    id: tciAllAddressesBox
                    objectName: "tciAllAddressesBox"
                    checked: Config.tciListenOnAllAddresses
                    onToggled: {
                        Config.tciListenOnAllAddresses = checked
                        // The click set the box itself: it follows the setting again.
                        checked = Qt.binding(() => Config.tciListenOnAllAddresses)
                    }
                    FieldTip {
                        field: tciAllAddressesBox
                        text: qsTr("tci all addresses tip")
                    }
                }

                FieldLabel {
                    objectName: "txTimeoutLabel"
                    text: qsTr("transmit time-out, min")
                }
                ThemedSpinBox {
                    id: txTimeoutBox
                    objectName: "txTimeoutBox"
                    Layout.fillWidth: true
                    from: 0
                    to: 120
                    value: Config.txTimeoutMinutes
                    onValueChanged: if (Config.txTimeoutMinutes !== value) Config.txTimeoutMinutes = value
                    FieldTip {
                        field: txTimeoutBox
                        text: qsTr("transmit time-out tip")
                    }
                }

                VacConfig {
                    id: vacConfig
                    objectName: "vacConfig"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                }
            }
        }
    }
}
