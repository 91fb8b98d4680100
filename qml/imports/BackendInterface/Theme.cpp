/*
 * Fills a Theme from one JSON theme object, falling back value by value to a parent theme. A
 * static table of member pointers describes the four button sections, so one loop reads each
 * section's colour groups, font and pixel size. The "backgrounds" section is then read field by
 * field into the window fonts and colours. Any value the object lacks is copied from the parent;
 * with no parent, the first missing value logs an error and load returns false, keeping what it
 * had already set.
 */
#include "Theme.h"

#include <QJsonValue>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

// Looked up by name on every call; it is the same logger name the theme manager uses.
log4cplus::Logger themeLogger()
{
    return log4cplus::Logger::getInstance("Theme");
}

// Logs which key of which section could not be read and returns false, so a caller can end with
// `return cannotLoad(...)`.
bool cannotLoad(const char *key, const char *section)
{
    LOG4CPLUS_ERROR(themeLogger(), "Cannot load " << key << " for " << section);
    return false;
}

// The colour groups of a button section, in the order they are read.
constexpr const char *groupKeys[] = {"normal", "pressed", "disabled", "pressed_disabled"};

} // namespace

// What one button section of a theme file fills.
struct ButtonSection
{
    // Key of the section in the theme object, for example "button".
    const char *section;
    // Member pointers let one loop write the same field of this theme or read it from the parent.
    QFont Theme::*font;
    int Theme::*size;
    // groups[i] is filled from the object under groupKeys[i]; entries past groupCount stay null
    // and are never read.
    ButtonColors *Theme::*groups[4];
    // The plain "button" section has 2, so only its "normal" and "pressed" groups are read.
    int groupCount;
};

// Every ButtonColors is made here with the theme as its QObject parent, so load only fills them
// and they are deleted with the theme.
Theme::Theme(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_antBtnNormal(new ButtonColors(this))
    , m_antBtnPressed(new ButtonColors(this))
    , m_antBtnDisabled(new ButtonColors(this))
    , m_antBtnPressedDisabled(new ButtonColors(this))
    , m_selBtnNormal(new ButtonColors(this))
    , m_selBtnPressed(new ButtonColors(this))
    , m_selBtnDisabled(new ButtonColors(this))
    , m_selBtnPressedDisabled(new ButtonColors(this))
    , m_btnNormal(new ButtonColors(this))
    , m_btnPressed(new ButtonColors(this))
    , m_checkBtnNormal(new ButtonColors(this))
    , m_checkBtnPressed(new ButtonColors(this))
    , m_checkBtnDisabled(new ButtonColors(this))
    , m_checkBtnPressedDisabled(new ButtonColors(this))
{}

// Built once and shared by every theme, since it holds only member pointers and names.
bool Theme::load(const QJsonObject &object, const Theme *parent)
{
    static const ButtonSection buttonSections[] = {
            {"antenna_button",
             &Theme::m_antBtnFont,
             &Theme::m_antBtnFontSize,
             {&Theme::m_antBtnNormal, &Theme::m_antBtnPressed, &Theme::m_antBtnDisabled,
              &Theme::m_antBtnPressedDisabled},
             4},
            {"selection_button",
             &Theme::m_selBtnFont,
             &Theme::m_selBtnFontSize,
             {&Theme::m_selBtnNormal, &Theme::m_selBtnPressed, &Theme::m_selBtnDisabled,
              &Theme::m_selBtnPressedDisabled},
             4},
            {"button",
             &Theme::m_btnFont,
             &Theme::m_btnFontSize,
             {&Theme::m_btnNormal, &Theme::m_btnPressed},
             2},
            {"check_button",
             &Theme::m_checkBtnFont,
             &Theme::m_checkBtnFontSize,
             {&Theme::m_checkBtnNormal, &Theme::m_checkBtnPressed, &Theme::m_checkBtnDisabled,
              &Theme::m_checkBtnPressedDisabled},
             4},
    };

    // Sections are read in table order; a failure in one returns before the later ones are
    // touched.
    for (const ButtonSection &button : buttonSections) {
        // A missing or non-object section reads as an empty object, so all its values come from
        // the parent, or fail without one.
        const QJsonObject section = object.value(QLatin1String(button.section)).toObject();
        for (int i = 0; i < button.groupCount; ++i) {
            const QJsonObject group = section.value(QLatin1String(groupKeys[i])).toObject();
            // Yields the parent's ButtonColors of the same group, which that group's own load
            // falls back to.
            const ButtonColors *parentGroup = parent ? parent->*button.groups[i] : nullptr;
            // A false from the group's own load stops this load as well, naming the group and
            // section.
            if (!(this->*button.groups[i])->load(group, parentGroup))
                return cannotLoad(groupKeys[i], button.section);
        }

        // Only a JSON string counts; it is handed whole to the QFont constructor as the family.
        const QJsonValue font = section.value(QLatin1String("font"));
        if (font.isString())
            this->*button.font = QFont(font.toString());
        else if (parent)
            this->*button.font = parent->*button.font;
        else
            return cannotLoad("font", button.section);

        // Only a JSON number counts as given; a string such as "12" falls back to the parent.
        const QJsonValue size = section.value(QLatin1String("fontPixelSize"));
        if (size.isDouble())
            this->*button.size = size.toInt();
        else if (parent)
            this->*button.size = parent->*button.size;
        else
            return cannotLoad("fontPixelSize", button.section);
    }

    // The section holding the window font and the background, header, border and text colours.
    static constexpr const char backgrounds[] = "backgrounds";
    const QJsonObject section = object.value(QLatin1String(backgrounds)).toObject();

    const QJsonValue font = section.value(QLatin1String("font"));
    if (font.isString())
        m_windowFont = QFont(font.toString());
    else if (parent)
        m_windowFont = parent->m_windowFont;
    else
        return cannotLoad("font", backgrounds);

    const QJsonValue size = section.value(QLatin1String("fontPixelSize"));
    if (size.isDouble())
        m_windowFontSize = size.toInt();
    else if (parent)
        m_windowFontSize = parent->m_windowFontSize;
    else
        return cannotLoad("fontPixelSize", backgrounds);

    // A background colour that is missing or unreadable is the parent's; a theme without a
    // parent must give a readable one.
    const auto readColor = [&](const char *key, QColor Theme::*field) {
        // A missing key or a non-string value gives an empty string, which QColor::fromString
        // turns into an invalid colour, so it falls back like a bad colour name.
        const QColor color = QColor::fromString(section.value(QLatin1String(key)).toString());
        if (color.isValid())
            this->*field = color;
        else if (parent)
            this->*field = parent->*field;
        else
            return cannotLoad(key, backgrounds);
        return true;
    };

    // Short-circuit order: color1, color2, header, header_text_color; the first colour that cannot
    // be got ends the load.
    if (!readColor("color1", &Theme::m_color1) || !readColor("color2", &Theme::m_color2)
        || !readColor("header", &Theme::m_headerColor)
        || !readColor("header_text_color", &Theme::m_headerTextColor))
        return false;

    // Unlike the other sizes, this one treats 0 as absent, so a missing key, a non-number or an
    // explicit 0 all take the parent's value.
    const int headerSize = section.value(QLatin1String("headerTextPixelSize")).toInt();
    if (headerSize != 0)
        m_headerFontSize = headerSize;
    else if (parent)
        m_headerFontSize = parent->m_headerFontSize;
    else
        return cannotLoad("headerTextPixelSize", backgrounds);

    // The last two colours; the load succeeds only when both are got.
    return readColor("border_color", &Theme::m_borderColor) && readColor("text_color", &Theme::m_textColor);
}
