// Every value of a theme as the panel binds to it. Linted with the QML compiler's checks:
// each binding must be one the compiler can type and compile ahead of time.
import QtQuick
import BackendInterface

Item {
    property var names: ThemeManager.allThemes()
    property string chosen: ThemeManager.get("alternate").name

    property string name: ThemeManager.current.name
    property string antBtnFont: ThemeManager.current.antBtnFont.family
    property int antBtnFontSize: ThemeManager.current.antBtnFontSize
    property color antBtnNormal_text: ThemeManager.current.antBtnNormal.text
    property color antBtnNormal_background: ThemeManager.current.antBtnNormal.background
    property color antBtnNormal_border: ThemeManager.current.antBtnNormal.border
    property color antBtnPressed_text: ThemeManager.current.antBtnPressed.text
    property color antBtnPressed_background: ThemeManager.current.antBtnPressed.background
    property color antBtnPressed_border: ThemeManager.current.antBtnPressed.border
    property color antBtnDisabled_text: ThemeManager.current.antBtnDisabled.text
    property color antBtnDisabled_background: ThemeManager.current.antBtnDisabled.background
    property color antBtnDisabled_border: ThemeManager.current.antBtnDisabled.border
    property color antBtnPressedDisabled_text: ThemeManager.current.antBtnPressedDisabled.text
    property color antBtnPressedDisabled_background: ThemeManager.current.antBtnPressedDisabled.background
    property color antBtnPressedDisabled_border: ThemeManager.current.antBtnPressedDisabled.border
    property string selBtnFont: ThemeManager.current.selBtnFont.family
    property int selBtnFontSize: ThemeManager.current.selBtnFontSize
    property color selBtnNormal_text: ThemeManager.current.selBtnNormal.text
    property color selBtnNormal_background: ThemeManager.current.selBtnNormal.background
    property color selBtnNormal_border: ThemeManager.current.selBtnNormal.border
    property color selBtnPressed_text: ThemeManager.current.selBtnPressed.text
    property color selBtnPressed_background: ThemeManager.current.selBtnPressed.background
    property color selBtnPressed_border: ThemeManager.current.selBtnPressed.border
    property color selBtnDisabled_text: ThemeManager.current.selBtnDisabled.text
    property color selBtnDisabled_background: ThemeManager.current.selBtnDisabled.background
    property color selBtnDisabled_border: ThemeManager.current.selBtnDisabled.border
    property color selBtnPressedDisabled_text: ThemeManager.current.selBtnPressedDisabled.text
    property color selBtnPressedDisabled_background: ThemeManager.current.selBtnPressedDisabled.background
    property color selBtnPressedDisabled_border: ThemeManager.current.selBtnPressedDisabled.border
    property string btnFont: ThemeManager.current.btnFont.family
    property int btnFontSize: ThemeManager.current.btnFontSize
    property color btnNormal_text: ThemeManager.current.btnNormal.text
    property color btnNormal_background: ThemeManager.current.btnNormal.background
    property color btnNormal_border: ThemeManager.current.btnNormal.border
    property color btnPressed_text: ThemeManager.current.btnPressed.text
    property color btnPressed_background: ThemeManager.current.btnPressed.background
    property color btnPressed_border: ThemeManager.current.btnPressed.border
    property string checkBtnFont: ThemeManager.current.checkBtnFont.family
    property int checkBtnFontSize: ThemeManager.current.checkBtnFontSize
    property color checkBtnNormal_text: ThemeManager.current.checkBtnNormal.text
    property color checkBtnNormal_background: ThemeManager.current.checkBtnNormal.background
    property color checkBtnNormal_border: ThemeManager.current.checkBtnNormal.border
    property color checkBtnPressed_text: ThemeManager.current.checkBtnPressed.text
    property color checkBtnPressed_background: ThemeManager.current.checkBtnPressed.background
    property color checkBtnPressed_border: ThemeManager.current.checkBtnPressed.border
    property color checkBtnDisabled_text: ThemeManager.current.checkBtnDisabled.text
    property color checkBtnDisabled_background: ThemeManager.current.checkBtnDisabled.background
    property color checkBtnDisabled_border: ThemeManager.current.checkBtnDisabled.border
    property color checkBtnPressedDisabled_text: ThemeManager.current.checkBtnPressedDisabled.text
    property color checkBtnPressedDisabled_background: ThemeManager.current.checkBtnPressedDisabled.background
    property color checkBtnPressedDisabled_border: ThemeManager.current.checkBtnPressedDisabled.border
    property color color1: ThemeManager.current.color1
    property color color2: ThemeManager.current.color2
    property color headerColor: ThemeManager.current.headerColor
    property string windowFont: ThemeManager.current.windowFont.family
    property int windowFontSize: ThemeManager.current.windowFontSize
    property color headerTextColor: ThemeManager.current.headerTextColor
    property int headerFontSize: ThemeManager.current.headerFontSize
    property color borderColor: ThemeManager.current.borderColor
    property color textColor: ThemeManager.current.textColor

    function choose(name: string) {
        ThemeManager.setCurrent(name)
    }
}
