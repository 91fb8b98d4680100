import QtQuick
import QtTest
import BackendInterface
import content

// The box refuses the login: the message says where the login is set, and a click on it opens
// the settings with the password field ready to be typed in.
TestCase {
    id: testCase
    name: "LoginRefused"
    when: windowShown

    property var app: null

    Component {
        id: appComponent
        App {}
    }

    function init() {
        verify(panelLanguage.use("en"))
        app = createTemporaryObject(appComponent, testCase)
        tryVerify(() => app.visible)
    }

    function cleanup() {
        panelLanguage.use("en")
    }

    // What the panel hears when the box refuses a login.
    function refuse(reason) {
        app.reports.infoMessage("Authorisation error. " + reason)
        app.reports.loginRefused(reason)
        tryVerify(() => app.infoWindow !== null && app.infoWindow.visible)
    }

    function hint() {
        return findChild(app.infoWindow.contentItem, "infoHint")
    }

    function test_refusalNamesTheFields_data() {
        return [
            { tag: "English", locale: "en",
              text: "Wrong login or password? They are set in Settings, fields \"Login\" and \"Password\". "
                    + "Click here to open it." },
            { tag: "Russian", locale: "ru_RU",
              text: "Неверный логин или пароль? Они задаются в окне «Настройки», поля «Логин» и «Пароль». "
                    + "Нажмите здесь, чтобы открыть его." }
        ]
    }

    function test_refusalNamesTheFields(data) {
        verify(panelLanguage.use(data.locale))
        refuse("Wrong user or password")
        compare(findChild(app.infoWindow.contentItem, "infoText").text, "Authorisation error. Wrong user or password")
        verify(hint().visible)
        compare(hint().text, data.text)
        // The names are the ones the settings window shows.
        app.openSettings()
        tryVerify(() => app.settingsWindow !== null && app.settingsWindow.visible)
        const settings = app.settingsWindow.contentItem
        verify(hint().text.indexOf("\"" + findChild(settings, "loginLabel").text + "\"") >= 0
               || hint().text.indexOf("«" + findChild(settings, "loginLabel").text + "»") >= 0)
        verify(hint().text.indexOf(findChild(settings, "passwordLabel").text) >= 0)
        verify(hint().text.indexOf(app.settingsWindow.title) >= 0)
        verify(app.infoWindow.width >= hint().width + 20)
    }

    function test_clickOpensThePasswordField() {
        refuse("Wrong user or password")
        mouseClick(hint())
        tryVerify(() => app.settingsWindow !== null && app.settingsWindow.visible)
        verify(!app.infoWindow.visible)
        const password = findChild(app.settingsWindow.contentItem, "passwordField")
        tryVerify(() => password.activeFocus)
    }

    // Any other message carries no hint, and a click on it opens nothing.
    function test_otherMessagesCarryNoHint() {
        refuse("Wrong user or password")
        app.reports.infoMessage("Radio by BUSY. bob")
        verify(!hint().visible)
        mouseClick(findChild(app.infoWindow.contentItem, "infoText"))
        verify(app.settingsWindow === null || !app.settingsWindow.visible)
    }
}
