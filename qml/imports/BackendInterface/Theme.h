/*
 * Declares Theme, a QObject whose values QML reads through constant properties: a font, a pixel
 * size and ButtonColors groups for each of four kinds of button, plus the window's fonts, sizes
 * and colours. Every property is CONSTANT, so QML never waits for a change, and the values are set
 * only by load. The ButtonColors objects are created in the constructor as the theme's children,
 * so each pointer stays the same for the theme's whole life. QML_ANONYMOUS lets QML use the type
 * as a property value without being able to create it.
 */
#pragma once

#include "ButtonColors.h"

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One look of the panel: the fonts, font sizes and colours of every kind of control.
// A theme is filled once from JSON and does not change afterwards.
class Theme : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
    Q_PROPERTY(QFont antBtnFont READ antBtnFont CONSTANT FINAL)
    Q_PROPERTY(int antBtnFontSize READ antBtnFontSize CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *antBtnNormal READ antBtnNormal CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *antBtnPressed READ antBtnPressed CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *antBtnDisabled READ antBtnDisabled CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *antBtnPressedDisabled READ antBtnPressedDisabled CONSTANT FINAL)
    Q_PROPERTY(QFont selBtnFont READ selBtnFont CONSTANT FINAL)
    Q_PROPERTY(int selBtnFontSize READ selBtnFontSize CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *selBtnNormal READ selBtnNormal CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *selBtnPressed READ selBtnPressed CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *selBtnDisabled READ selBtnDisabled CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *selBtnPressedDisabled READ selBtnPressedDisabled CONSTANT FINAL)
    Q_PROPERTY(QFont btnFont READ btnFont CONSTANT FINAL)
    Q_PROPERTY(int btnFontSize READ btnFontSize CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *btnNormal READ btnNormal CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *btnPressed READ btnPressed CONSTANT FINAL)
    Q_PROPERTY(QFont checkBtnFont READ checkBtnFont CONSTANT FINAL)
    Q_PROPERTY(int checkBtnFontSize READ checkBtnFontSize CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *checkBtnNormal READ checkBtnNormal CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *checkBtnPressed READ checkBtnPressed CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *checkBtnDisabled READ checkBtnDisabled CONSTANT FINAL)
    Q_PROPERTY(ButtonColors *checkBtnPressedDisabled READ checkBtnPressedDisabled CONSTANT FINAL)
    Q_PROPERTY(QColor color1 READ color1 CONSTANT FINAL)
    Q_PROPERTY(QColor color2 READ color2 CONSTANT FINAL)
    Q_PROPERTY(QColor headerColor READ headerColor CONSTANT FINAL)
    Q_PROPERTY(QFont windowFont READ windowFont CONSTANT FINAL)
    Q_PROPERTY(int windowFontSize READ windowFontSize CONSTANT FINAL)
    Q_PROPERTY(QColor headerTextColor READ headerTextColor CONSTANT FINAL)
    Q_PROPERTY(int headerFontSize READ headerFontSize CONSTANT FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor CONSTANT FINAL)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT FINAL)

public:
    // The QObject parent decides who deletes the theme: the theme manager passes the parent theme,
    // or itself when there is none.
    explicit Theme(const QString &name, QObject *parent = nullptr);

    // Fills the theme from one theme object of a theme file; whatever the object leaves out
    // comes from the parent. Without a parent the object must give every value. Stops at the
    // first value it cannot get; the values read before it stay.
    bool load(const QJsonObject &object, const Theme *parent);

    // Returned by value; it is the name given to the constructor, not read again from JSON.
    QString name() const { return m_name; }

    QFont antBtnFont() const { return m_antBtnFont; }

    int antBtnFontSize() const { return m_antBtnFontSize; }

    // The theme's own child object: callers must not delete it, and it lives exactly as long as
    // the theme.
    ButtonColors *antBtnNormal() const { return m_antBtnNormal; }

    ButtonColors *antBtnPressed() const { return m_antBtnPressed; }

    ButtonColors *antBtnDisabled() const { return m_antBtnDisabled; }

    ButtonColors *antBtnPressedDisabled() const { return m_antBtnPressedDisabled; }

    QFont selBtnFont() const { return m_selBtnFont; }

    // 0 until load sets it, like every pixel size here.
    int selBtnFontSize() const { return m_selBtnFontSize; }

    ButtonColors *selBtnNormal() const { return m_selBtnNormal; }

    ButtonColors *selBtnPressed() const { return m_selBtnPressed; }

    ButtonColors *selBtnDisabled() const { return m_selBtnDisabled; }

    ButtonColors *selBtnPressedDisabled() const { return m_selBtnPressedDisabled; }

    QFont btnFont() const { return m_btnFont; }

    int btnFontSize() const { return m_btnFontSize; }

    // The plain button kind has only normal and pressed groups; there is no disabled state for it.
    ButtonColors *btnNormal() const { return m_btnNormal; }

    ButtonColors *btnPressed() const { return m_btnPressed; }

    QFont checkBtnFont() const { return m_checkBtnFont; }

    int checkBtnFontSize() const { return m_checkBtnFontSize; }

    ButtonColors *checkBtnNormal() const { return m_checkBtnNormal; }

    ButtonColors *checkBtnPressed() const { return m_checkBtnPressed; }

    ButtonColors *checkBtnDisabled() const { return m_checkBtnDisabled; }

    ButtonColors *checkBtnPressedDisabled() const { return m_checkBtnPressedDisabled; }

    // An invalid QColor until load sets it, like every colour here.
    QColor color1() const { return m_color1; }

    QColor color2() const { return m_color2; }

    QColor headerColor() const { return m_headerColor; }

    QFont windowFont() const { return m_windowFont; }

    // Comes from the "fontPixelSize" of the "backgrounds" section.
    int windowFontSize() const { return m_windowFontSize; }

    QColor headerTextColor() const { return m_headerTextColor; }

    // Comes from "headerTextPixelSize", where 0 counts as absent and takes the parent's value.
    int headerFontSize() const { return m_headerFontSize; }

    QColor borderColor() const { return m_borderColor; }

    QColor textColor() const { return m_textColor; }

private:
    // Set only at construction; load never changes it.
    QString m_name;

    // Default-constructed until load copies it from the JSON font string or from the parent.
    QFont m_antBtnFont;
    // The zero initialisers mean a theme that was never loaded, or failed early, reports size 0.
    int m_antBtnFontSize = 0;
    // Set in the constructor and never null afterwards; the pointed objects belong to the theme.
    ButtonColors *m_antBtnNormal;
    ButtonColors *m_antBtnPressed;
    ButtonColors *m_antBtnDisabled;
    ButtonColors *m_antBtnPressedDisabled;

    QFont m_selBtnFont;
    int m_selBtnFontSize = 0;
    ButtonColors *m_selBtnNormal;
    ButtonColors *m_selBtnPressed;
    ButtonColors *m_selBtnDisabled;
    ButtonColors *m_selBtnPressedDisabled;

    // Group of the plain button, which carries 2 colour groups where the others carry 4.
    QFont m_btnFont;
    int m_btnFontSize = 0;
    ButtonColors *m_btnNormal;
    ButtonColors *m_btnPressed;

    QFont m_checkBtnFont;
    int m_checkBtnFontSize = 0;
    ButtonColors *m_checkBtnNormal;
    ButtonColors *m_checkBtnPressed;
    ButtonColors *m_checkBtnDisabled;
    ButtonColors *m_checkBtnPressedDisabled;

    // color1 and color2 are read from the keys of the same names in "backgrounds".
    QColor m_color1;
    QColor m_color2;
    // Read from the "header" key of "backgrounds".
    QColor m_headerColor;
    QFont m_windowFont;
    int m_windowFontSize = 0;
    QColor m_headerTextColor;
    int m_headerFontSize = 0;
    // Read from "border_color"; the text colour below is read from "text_color".
    QColor m_borderColor;
    QColor m_textColor;
};
