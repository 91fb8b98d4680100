/*
 * Tests for ThemeManager and its Theme objects, run with QtTest. Each test writes theme files as
 * JSON arrays into a user folder and a system folder, builds a ThemeManager over them, and reads
 * the resulting values back through Qt properties. The free helpers build theme JSON, turn
 * property values into comparable text, and measure text contrast. init() empties both folders and
 * the captured "Theme" log before each test, and cleanup() deletes the settings file, so no test
 * sees files, log lines or a stored theme name left by another.
 */
#include "Config.h"
#include "LogCapture.h"
#include "ThemeManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>
#include <memory>

// Imports the statically linked QML plugin so that the QML snippet in builtInThemesInQml can
// resolve "import BackendInterface".
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

// Returns the object named name from the built-in theme resource, or an empty object if the
// resource cannot be opened or has no theme of that name.
QJsonObject builtInTheme(const QString &name)
{
    QFile file(":/themes/default.theme");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The resource is read as a top-level array; anything else yields an empty array here, and the
    // loop finds nothing.
    const QJsonArray themes = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &theme : themes) {
        if (theme.toObject().value("name").toString() == name)
            return theme.toObject();
    }
    return {};
}

// A theme that gives every value itself: the built-in default under another name.
QJsonObject completeTheme(const QString &name, const QJsonValue &parent)
{
    // Only name and parent are replaced, so every section of the default's values is kept. If the
    // lookup fails, the result holds nothing but name and parent.
    QJsonObject theme = builtInTheme("default");
    theme["name"] = name;
    theme["parent"] = parent;
    return theme;
}

// Serialises a list of themes in the indented JSON form that a theme file holds.
QByteArray file(const QJsonArray &themes)
{
    return QJsonDocument(themes).toJson();
}

// Wraps a single theme in a one-element array, because the files the tests write are arrays of
// themes.
QByteArray file(const QJsonObject &theme)
{
    return file(QJsonArray{theme});
}

// A theme that gives only the window text size.
QJsonObject smallTheme(const QString &name, const QJsonValue &parent, int windowFontSize)
{
    // No key other than backgrounds.fontPixelSize is set, so each other value must come from the
    // parent or stay missing.
    return QJsonObject{{"name", name},
                       {"parent", parent},
                       {"backgrounds", QJsonObject{{"fontPixelSize", windowFontSize}}}};
}

// A theme of the default's parent whose button text colour and window colour come from value.
QJsonObject colourTheme(const QJsonValue &value)
{
    // No "parent" key is written. The same value goes to a button colour group and to a background
    // colour, so colours() can compare how each kind handles it.
    return QJsonObject{{"name", "colours"},
                       {"button", QJsonObject{{"normal", QJsonObject{{"text_color", value}}}}},
                       {"backgrounds", QJsonObject{{"color1", value}}}};
}

// Turns a property value into text that can be compared: an invalid colour gives "invalid" and a
// valid one gives "#aarrggbb". For example, #4c4c4c gives "#ff4c4c4c". A font gives its family,
// and anything else gives QVariant::toString, so a size of 16 gives "16".
QString render(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QColor>()) {
        const QColor color = value.value<QColor>();
        return color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("invalid");
    }
    if (value.metaType() == QMetaType::fromType<QFont>())
        return value.value<QFont>().family();
    return value.toString();
}

// Reads "property" or "group.property" of a theme as text: colours as "#aarrggbb" or
// "invalid", fonts as their family.
QString probe(const Theme *theme, const QString &path)
{
    // A path with more than two parts is read from the theme itself, using only its last part.
    const QStringList parts = path.split('.');
    const QObject *object = theme;
    // qvariant_cast gives nullptr when the first part names no ButtonColors property, and the
    // check below reports that as "no object".
    if (parts.size() == 2)
        object = qvariant_cast<ButtonColors *>(theme->property(parts[0].toLatin1()));
    if (!object)
        return QStringLiteral("no object");
    // An unknown property name yields an invalid QVariant, which is reported as "no property"
    // instead of being rendered.
    const QVariant value = object->property(parts.last().toLatin1());
    return value.isValid() ? render(value) : QStringLiteral("no property");
}

// The relative luminance of a colour, as the contrast of text is measured (WCAG 2).
double luminance(const QColor &colour)
{
    // Converts an sRGB channel in 0..1 to linear light. For example, 0.5 becomes pow(0.555/1.055,
    // 2.4), about 0.214.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights favour green. White gives 1.0, black gives 0.0, and #616161 gives about 0.120.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
           + 0.0722 * linear(colour.blueF());
}

// The WCAG contrast ratio, which does not depend on argument order. White against black gives
// (1.0+0.05)/(0.0+0.05) = 21. A pair must reach 4.5 to pass builtInThemesAreReadable.
double contrast(const QColor &a, const QColor &b)
{
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// A colour laid over another with its alpha, as the panel's boxes tint the window's colour.
QColor over(const QColor &top, const QColor &bottom)
{
    // The result is opaque, with its alpha taken from top. For example, #1effffff over #616161 has
    // alpha 30/255, about 0.118, so each channel is 1·0.118 + 0.380·0.882, about 0.453, which
    // gives #747474.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// A colour of a theme by its path ("textColor", "btnNormal.text"); an invalid colour of a
// button falls back to the normal state's, as the buttons draw it.
QColor colourOf(const Theme *theme, const QString &path)
{
    const QStringList parts = path.split('.');
    // A one-part path reads the colour straight from the theme.
    if (parts.size() == 1)
        return theme->property(parts[0].toLatin1()).value<QColor>();
    const auto *colours = qvariant_cast<ButtonColors *>(theme->property(parts[0].toLatin1()));
    // A missing group or property gives an invalid QColor, which then follows the same fallback
    // rule as a colour the theme leaves unset.
    const QColor colour = colours ? colours->property(parts[1].toLatin1()).value<QColor>() : QColor();
    // Only "Pressed" groups fall back; an invalid colour in any other group is returned as it is.
    if (colour.isValid() || !parts[0].endsWith("Pressed"))
        return colour;
    // For example, "selBtnPressed.text" becomes "selBtnNormal.text". The recursive call then
    // returns that colour, valid or not, because the new path no longer ends in "Pressed".
    const QString normal = parts[0].chopped(int(qstrlen("Pressed"))) + "Normal." + parts[1];
    return colourOf(theme, normal);
}

// Turns an expected value into the form render() produces. Text starting with '#' is parsed as a
// colour and written as "#aarrggbb", so "#CF5E5E" becomes "#ffcf5e5e". Any other text, such as
// "16", "Tahoma" or "invalid", is compared as it stands.
QString expectation(const QString &text)
{
    return text.startsWith('#') ? QColor::fromString(text).name(QColor::HexArgb) : text;
}

} // namespace

// Each private slot is one QtTest case. Slots ending in _data supply rows to the slot of the same
// name, and init and cleanup run around every case.
class TestThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builtInThemes();
    void builtInThemesInQml();
    void builtInThemesAreReadable_data();
    void builtInThemesAreReadable();
    void themeFiles_data();
    void themeFiles();
    void colours_data();
    void colours();
    void badFiles_data();
    void badFiles();
    void choosingStoresTheName();
    void storedThemeIsAppliedAtStart_data();
    void storedThemeIsAppliedAtStart();
    void loadingAgainAppends();

private:
    // Gives the Theme for a name, treating "default" separately because builtInThemes shows that
    // get("default") returns nullptr.
    const Theme *theme(const ThemeManager &manager, const QString &name) const;
    void writeFiles(const QString &folder, const QVariantMap &files) const;
    bool logged(const QString &line) const;

    // Every line the "Theme" logger writes.
    std::unique_ptr<LogCapture> m_log;
    // The user theme folder reported by ThemeManager for this application name. init() deletes it
    // recursively before every case.
    QString m_userFolder;
    // A "system-themes" folder under the working directory, which each test passes to ThemeManager
    // as its system folder.
    QString m_systemFolder;
};

void TestThemes::initTestCase()
{
    // The organisation and application names are set before userFolder() is read, so the user
    // folder depends on them.
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    m_userFolder = ThemeManager::userFolder();
    m_systemFolder = QDir::current().absoluteFilePath("system-themes");
    // Requires the user folder to lie under DZ_TEST_DIR, which keeps the recursive delete in
    // init() inside the test's own area.
    QVERIFY(m_userFolder.startsWith(qEnvironmentVariable("DZ_TEST_DIR")));

    // Created once for the whole run; init() clears it so that each case checks only its own log
    // lines.
    m_log = std::make_unique<LogCapture>("Theme");
}

void TestThemes::init()
{
    // removeRecursively also succeeds when the folder does not exist, so the first case passes
    // here too. The user folder is not recreated, because builtInThemes expects ThemeManager to
    // create it.
    QVERIFY(QDir(m_userFolder).removeRecursively());
    QVERIFY(QDir(m_systemFolder).removeRecursively());
    QVERIFY(QDir().mkpath(m_systemFolder));
    m_log->clear();
}

void TestThemes::cleanup()
{
    // Deletes the settings file so that a theme name stored by one case cannot choose the current
    // theme in the next.
    QFile::remove(Config().fileName());
}

const Theme *TestThemes::theme(const ThemeManager &manager, const QString &name) const
{
    // Takes the first direct Theme child of the manager, which these tests treat as the default
    // theme. Any other name goes through get().
    return name == "default" ? manager.findChild<const Theme *>(QString(), Qt::FindDirectChildrenOnly)
                             : manager.get(name);
}

void TestThemes::writeFiles(const QString &folder, const QVariantMap &files) const
{
    // The QVERIFY and QCOMPARE checks here make the case fail if a folder cannot be made, a file
    // cannot be opened, or a file is written only in part.
    QVERIFY(QDir().mkpath(folder));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile out(folder + "/" + it.key());
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Each key is a file name inside folder, and each value holds the file's exact bytes.
        QCOMPARE(out.write(it.value().toByteArray()), it.value().toByteArray().size());
    }
}

bool TestThemes::logged(const QString &line) const
{
    // Searches every line captured from the "Theme" logger since init() cleared the capture.
    return m_log->contains(line);
}

void TestThemes::builtInThemes()
{
    // No user files exist at this point, so only the two built-in themes are expected.
    const ThemeManager manager(m_systemFolder, nullptr);
    QCOMPARE(manager.allThemes(), QStringList({"default", "alternate"}));
    QCOMPARE(manager.current()->name(), QString("default"));
    // The folder was deleted in init(), so its existence here shows that constructing the manager
    // creates it.
    QVERIFY(QDir(m_userFolder).exists());

    const Theme *defaults = theme(manager, "default");
    const Theme *alternate = manager.get("alternate");
    QVERIFY(defaults && alternate);
    QCOMPARE(manager.current(), defaults);
    QCOMPARE(alternate->parent(), defaults);
    QCOMPARE(manager.get("default"), nullptr);

    const QStringList defaultValues = {
            "windowFont=FreeSans",     "antBtnFont=FreeSans", "selBtnFont=FreeSans", "btnFont=FreeSans",
            "checkBtnFont=FreeSans",   "windowFontSize=16",   "headerFontSize=24",   "antBtnFontSize=48",
            "selBtnFontSize=20",       "checkBtnFontSize=20", "btnFontSize=14",      "headerColor=#4c4c4c",
            "headerTextColor=#d0d0d0", "textColor=#ffffff",   "color1=#3a3838",      "color2=#616161",
            "borderColor=#000000",
    };
    for (const QString &value : defaultValues) {
        const QString property = value.section('=', 0, 0);
        // Each entry reads as "property=expected": the part before '=' is the path given to
        // probe(), and the rest goes through expectation().
        QCOMPARE(probe(defaults, property), expectation(value.section('=', 1)));
    }

    // Every value of the default theme is there, and every colour of it is readable.
    const QMetaObject *meta = &Theme::staticMetaObject;
    // Starting at propertyOffset skips QObject's own properties, such as objectName, and checks
    // only those Theme declares.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QByteArray property = meta->property(i).name();
        const QString value = probe(defaults, property);
        // A colour group property renders as a pointer and not as a colour, so its three colours
        // are probed one by one instead.
        if (meta->property(i).metaType() == QMetaType::fromType<ButtonColors *>()) {
            for (const char *colour : {"text", "background", "border"})
                QVERIFY2(probe(defaults, property + "." + colour).startsWith('#'), property + "." + colour);
        } else {
            // Fonts render as their family and sizes as numbers. Empty text, "0" or "invalid"
            // therefore means a value the default theme did not give.
            QVERIFY2(value != "invalid" && value != "0" && !value.isEmpty(), property);
        }
    }

    // The alternate theme changes a few values, one of them to a colour without "#", and
    // takes every other value from the default theme.
    const QStringList alternateValues = {
            "windowFont=Tahoma",
            "windowFontSize=12",
            "headerColor=#CF5E5E",
            "headerTextColor=#101010",
            "btnFontSize=18",
            "btnPressed.text=#a879f6",
            "btnPressed.background=#24212b",
            "selBtnPressed.text=invalid",
    };
    // Collected as the alternate values are checked, but not used afterwards.
    QStringList changed;
    for (const QString &value : alternateValues) {
        const QString property = value.section('=', 0, 0);
        QCOMPARE(probe(alternate, property), expectation(value.section('=', 1)));
        changed.append(property);
    }
    // Each of these paths must read the same on the alternate theme as on the default, so the
    // alternate theme must take them from its parent.
    const QStringList inherited = {
            "antBtnFont",
            "antBtnFontSize",
            "selBtnFontSize",
            "checkBtnFontSize",
            "headerFontSize",
            "textColor",
            "borderColor",
            "antBtnNormal.text",
            "antBtnPressed.background",
            "selBtnPressed.background",
            "selBtnPressed.border",
            "btnNormal.text",
            "checkBtnDisabled.border",
    };
    // probe() compares the raw values, so an inherited invalid colour would also count as equal
    // here.
    for (const QString &property : inherited)
        QCOMPARE(probe(alternate, property), probe(defaults, property));
}

void TestThemes::builtInThemesInQml()
{
    QQmlEngine engine;
    // Adds the qrc import path where the imported plugin's QML module is placed, so that the
    // component can find BackendInterface.
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    // ThemeManager is used as a QML singleton here. Each property binding reads through current,
    // so a change of theme must re-evaluate every binding.
    component.setData("import QtQuick\n"
                      "import BackendInterface\n"
                      "QtObject {\n"
                      "    property string name: ThemeManager.current.name\n"
                      "    property color header: ThemeManager.current.headerColor\n"
                      "    property color pressedText: ThemeManager.current.btnPressed.text\n"
                      "    property string family: ThemeManager.current.windowFont.family\n"
                      "    property int antennaSize: ThemeManager.current.antBtnFontSize\n"
                      "    property var names: ThemeManager.allThemes()\n"
                      "    function choose(name) { ThemeManager.setCurrent(name) }\n"
                      "}\n",
                      QUrl("qrc:/ThemeProbe.qml"));
    // create() returns nullptr on error, and the check below then reports the component's error
    // text.
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));

    QCOMPARE(probe->property("name").toString(), QString("default"));
    QCOMPARE(probe->property("header").value<QColor>(), QColor("#4c4c4c"));
    QCOMPARE(probe->property("pressedText").value<QColor>(), QColor("#ffffff"));
    QCOMPARE(probe->property("family").toString(), QString("FreeSans"));
    QCOMPARE(probe->property("antennaSize").toInt(), 48);
    QCOMPARE(probe->property("names").toStringList(), QStringList({"default", "alternate"}));

    // The panel follows a change of theme through its bindings.
    QVERIFY(QMetaObject::invokeMethod(probe.get(), "choose", Q_ARG(QVariant, QVariant("alternate"))));
    QCOMPARE(probe->property("name").toString(), QString("alternate"));
    QCOMPARE(probe->property("header").value<QColor>(), QColor("#CF5E5E"));
    QCOMPARE(probe->property("pressedText").value<QColor>(), QColor("#a879f6"));
    QCOMPARE(probe->property("family").toString(), QString("Tahoma"));
    // The antenna button size stays 48 because the alternate theme takes it from the default.
    QCOMPARE(probe->property("antennaSize").toInt(), 48);
    // Choosing a theme from QML also stores its name in the settings.
    QCOMPARE(Config().theme(), QString("alternate"));
}

void TestThemes::builtInThemesAreReadable_data()
{
    QTest::addColumn<QString>("themeName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");

    // Every text the panel draws in a theme's colours, on what it draws it on ("box" is the
    // window's colour under the panel's boxes' white tint).
    const QList<QPair<QString, QString>> pairs{
            {"headerTextColor", "headerColor"},           // window titles
            {"textColor", "color2"},                      // labels, messages, the About box
            {"textColor", "box"},                         // the titles of the panel's boxes
            {"textColor", "color1"},                      // the radio's name in the tool bar
            {"btnNormal.text", "btnNormal.background"},   // fields, drop-downs and their entries
            {"btnPressed.text", "btnPressed.background"}, // the current entry, selected text
            {"btnNormal.text", "color1"},                 // tool tips
            {"selBtnNormal.text", "selBtnNormal.background"},
            {"selBtnPressed.text", "selBtnPressed.background"},
            {"checkBtnNormal.text", "checkBtnNormal.background"},
            {"checkBtnPressed.text", "checkBtnPressed.background"},
            {"antBtnNormal.text", "antBtnNormal.background"},
            {"antBtnPressed.text", "antBtnPressed.background"},
    };
    // Every theme of the built-in file.
    QFile builtIn(":/themes/default.theme");
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    const QJsonArray themes = QJsonDocument::fromJson(builtIn.readAll()).array();
    // At least the default and the alternate themes are required, so an empty or unreadable
    // resource fails here and does not pass with no rows.
    QVERIFY(themes.size() >= 2);
    for (const QJsonValue &entry : themes) {
        const QString name = entry.toObject().value("name").toString();
        // Row names take the form "theme: text on background", so a failing row names the theme
        // and the pair.
        for (const auto &[text, background] : pairs)
            QTest::newRow(qPrintable(name + ": " + text + " on " + background)) << name << text << background;
    }
}

void TestThemes::builtInThemesAreReadable()
{
    QFETCH(QString, themeName);
    QFETCH(QString, text);
    QFETCH(QString, background);
    ThemeManager manager;
    // The theme name comes from the built-in resource, so "default" goes through the direct-child
    // lookup and every other name goes through get().
    const Theme *chosen = theme(manager, themeName);
    QVERIFY(chosen);
    // "box" is the window colour color2 under a white tint of alpha 30/255. With the default's
    // #616161, over() gives about #747474.
    const QColor under = background == "box" ? over(QColor("#1effffff"), colourOf(chosen, "color2"))
                                             : colourOf(chosen, background);
    const QColor on = colourOf(chosen, text);
    QVERIFY(on.isValid() && under.isValid());
    const double ratio = contrast(on, under);
    // The failure message shows both colours and the ratio to two decimals, for example "#ffffff
    // on #747474: 4.72:1".
    QVERIFY2(ratio >= 4.5,
             qPrintable(QString("%1 on %2: %3:1").arg(on.name(), under.name()).arg(ratio, 0, 'f', 2)));
}

void TestThemes::themeFiles_data()
{
    QTest::addColumn<QVariantMap>("userFiles");
    QTest::addColumn<QVariantMap>("systemFiles");
    // The list of theme names expected from allThemes(), in order. An empty list skips this check.
    QTest::addColumn<QStringList>("themes");
    // "theme:property=value", see probe().
    QTest::addColumn<QStringList>("values");
    // A line the "Theme" logger must have written. An empty string skips this check.
    QTest::addColumn<QString>("logLine");

    // A theme with no parent that gives only the button text size.
    const QJsonObject buttonSize{{"name", "big"}, {"button", QJsonObject{{"fontPixelSize", 30}}}};

    // The other values checked come from the default theme, for example the button text colour
    // #e0e0e0 and the antenna button size 48.
    QTest::newRow("leaves out what the parent gives")
            << QVariantMap{{"a.theme", file(buttonSize)}} << QVariantMap{}
            << QStringList{"default", "alternate", "big"}
            << QStringList{"big:btnFontSize=30", "big:antBtnFontSize=48", "big:btnNormal.text=#e0e0e0",
                           "big:windowFont=FreeSans"}
            << "Loaded theme big";
    // A null parent and the parent name "default" both lead to the default theme, so each theme
    // takes its button size of 14 from there.
    QTest::newRow("parent written as default or null")
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("n", QJsonValue::Null, 11),
                                                       smallTheme("d", "default", 12)})}}
            << QVariantMap{} << QStringList{"default", "alternate", "n", "d"}
            << QStringList{"n:windowFontSize=11", "n:btnFontSize=14", "d:windowFontSize=12",
                           "d:btnFontSize=14"}
            << "";
    // child depends on middle, which comes from a different file and depends on alternate. The
    // expected order puts middle before child, and child gets alternate's header colour and font
    // through middle.
    QTest::newRow("chain of parents defined later and in other files")
            << QVariantMap{{"a.theme", file(smallTheme("child", "middle", 11))},
                           {"b.theme", file(QJsonObject{{"name", "middle"},
                                                        {"parent", "alternate"},
                                                        {"button", QJsonObject{{"fontPixelSize", 25}}}})}}
            << QVariantMap{} << QStringList{"default", "alternate", "middle", "child"}
            << QStringList{"child:windowFontSize=11", "child:btnFontSize=25", "child:headerColor=#CF5E5E",
                           "child:windowFont=Tahoma", "middle:windowFontSize=12"}
            << "";
    // A user theme named like a built-in one is not added, and the built-in alternate keeps its
    // window size of 12.
    QTest::newRow("user file cannot replace alternate")
            << QVariantMap{{"a.theme", file(smallTheme("alternate", QJsonValue::Null, 40))}} << QVariantMap{}
            << QStringList{"default", "alternate"} << QStringList{"alternate:windowFontSize=12"} << "";
    QTest::newRow("user file cannot replace default")
            << QVariantMap{{"a.theme",
                            file(QJsonObject{{"name", "default"},
                                             {"backgrounds", QJsonObject{{"header", "#ffffff"}}}})}}
            << QVariantMap{} << QStringList{"default", "alternate"}
            << QStringList{"default:headerColor=#4c4c4c", "alternate:headerColor=#CF5E5E"} << "";
    // Of two themes with the same name in one file, only the first is used.
    QTest::newRow("first definition in a file wins")
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("twice", QJsonValue::Null, 11),
                                                       smallTheme("twice", QJsonValue::Null, 12)})}}
            << QVariantMap{} << QStringList{"default", "alternate", "twice"}
            << QStringList{"twice:windowFontSize=11"} << "";
    // The file order is expected to ignore case, so a.theme is read before B.theme and its "same"
    // wins. Only files ending in ".theme" are read, so "other" from c.json is never loaded.
    QTest::newRow("files read by name regardless of case")
            << QVariantMap{{"B.theme", file(smallTheme("same", QJsonValue::Null, 12))},
                           {"a.theme", file(smallTheme("same", QJsonValue::Null, 11))},
                           {"c.json", file(smallTheme("other", QJsonValue::Null, 13))}}
            << QVariantMap{} << QStringList{"default", "alternate", "same"}
            << QStringList{"same:windowFontSize=11"} << "";
    QTest::newRow("file written with a byte order mark")
            << QVariantMap{{"a.theme",
                            QByteArray("\xef\xbb\xbf") + file(smallTheme("marked", QJsonValue::Null, 11))}}
            << QVariantMap{} << QStringList{"default", "alternate", "marked"}
            << QStringList{"marked:windowFontSize=11"} << "";
    // z.theme in the user folder still hides the system theme "shared" that comes from a.theme,
    // while "system" is built on the user's "shared" and keeps its own window size of 13.
    QTest::newRow("user theme hides system theme")
            << QVariantMap{{"z.theme", file(smallTheme("shared", QJsonValue::Null, 11))}}
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("shared", QJsonValue::Null, 12),
                                                       smallTheme("system", "shared", 13)})}}
            << QStringList{"default", "alternate", "shared", "system"}
            << QStringList{"shared:windowFontSize=11", "system:windowFontSize=13"} << "";
    // first and second name each other as parent. second holds every value, so it loads alone and
    // keeps the default's window size of 16, and first is then built on it.
    QTest::newRow("cycle: the second reached loads alone when complete")
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("first", "second", 11),
                                                       completeTheme("second", "first")})}}
            << QVariantMap{} << QStringList{"default", "alternate", "second", "first"}
            << QStringList{"first:windowFontSize=11", "first:btnFontSize=14", "second:windowFontSize=16"}
            << "Loaded theme first";
    // Neither theme holds every value, so both are dropped and only the built-in themes remain.
    QTest::newRow("cycle: neither loads when the second is incomplete")
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("first", "second", 11),
                                                       smallTheme("second", "first", 12)})}}
            << QVariantMap{} << QStringList{"default", "alternate"} << QStringList{}
            << "Cannot load theme first";
    // A theme that names itself as parent loads only if it holds every value, as "whole" does
    // here.
    QTest::newRow("own parent: loads only when complete")
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("self", "self", 11),
                                                       completeTheme("whole", "whole")})}}
            << QVariantMap{} << QStringList{"default", "alternate", "whole"}
            << QStringList{"whole:btnFontSize=14"} << "Cannot load theme self";
    // orphan names a parent that no theme defines, so orphan and grandchild, which depends on it,
    // are both dropped.
    QTest::newRow("parent no file defines")
            << QVariantMap{{"a.theme", file(QJsonArray{completeTheme("orphan", "missing"),
                                                       smallTheme("grandchild", "orphan", 11)})}}
            << QVariantMap{} << QStringList{"default", "alternate"} << QStringList{}
            << "Parent theme missing of theme orphan is not defined";
    // A parent given as a number is neither a name nor null, so the theme is not loaded.
    QTest::newRow("parent that is not a name")
            << QVariantMap{{"a.theme", file(smallTheme("numbered", 5, 11))}} << QVariantMap{}
            << QStringList{"default", "alternate"} << QStringList{} << "Cannot load theme numbered";
    // broken fails, yet child holds every value and still loads, while partial, which needs values
    // from broken, does not.
    QTest::newRow("failed parent leaves a complete child without one")
            << QVariantMap{{"a.theme",
                            file(QJsonArray{smallTheme("broken", 5, 11), completeTheme("child", "broken"),
                                            smallTheme("partial", "broken", 12)})}}
            << QVariantMap{} << QStringList{"default", "alternate", "child"}
            << QStringList{"child:windowFontSize=16"} << "Cannot load theme partial";
    // The log line names the section "antenna_button" and the group "normal" that the incomplete
    // theme lacks.
    QTest::newRow("incomplete theme without parent names the missing key")
            << QVariantMap{{"a.theme", file(QJsonArray{smallTheme("self", "self", 11)})}} << QVariantMap{}
            << QStringList{"default", "alternate"} << QStringList{}
            << "Cannot load normal for antenna_button";
    QJsonArray chain;
    // Theme i names theme i+1 as its parent, which makes a chain of 100001 themes ending at
    // alternate.
    for (int i = 1; i <= 100000; ++i)
        chain.append(QJsonObject{{"name", QString::number(i)}, {"parent", QString::number(i + 1)}});
    chain.append(smallTheme("100001", "alternate", 11));
    // Each theme is built on the next; the manager must build and delete such a chain
    // without recursing down it.
    QTest::newRow("long chain of parents")
            << QVariantMap{{"a.theme", file(chain)}} << QVariantMap{} << QStringList{}
            << QStringList{"1:windowFontSize=11", "1:windowFont=Tahoma", "50000:headerColor=#CF5E5E"}
            << "Loaded theme 1";
    // A size written as a JSON string is not used; the theme takes the button size of 18 from
    // alternate.
    QTest::newRow("pixel size as a string takes the parent's")
            << QVariantMap{{"a.theme", file(QJsonObject{{"name", "text"},
                                                        {"parent", "alternate"},
                                                        {"button", QJsonObject{{"fontPixelSize", "30"}}}})}}
            << QVariantMap{} << QStringList{"default", "alternate", "text"}
            << QStringList{"text:btnFontSize=18"} << "";
    // A fractional button size, unlike the header size in the next row, does not fall back to the
    // parent and reads as 0.
    QTest::newRow("pixel size not whole is 0")
            << QVariantMap{{"a.theme",
                            file(QJsonObject{{"name", "half"},
                                             {"check_button", QJsonObject{{"fontPixelSize", 12.5}}}})}}
            << QVariantMap{} << QStringList{"default", "alternate", "half"}
            << QStringList{"half:checkBtnFontSize=0"} << "";
    // A header size of 0 or 30.5 takes the default's 24, while a whole 30 is kept.
    QTest::newRow("header size 0 or not whole takes the parent's")
            << QVariantMap{{"a.theme",
                            file(QJsonArray{
                                    QJsonObject{{"name", "zero"},
                                                {"backgrounds", QJsonObject{{"headerTextPixelSize", 0}}}},
                                    QJsonObject{{"name", "half"},
                                                {"backgrounds", QJsonObject{{"headerTextPixelSize", 30.5}}}},
                                    QJsonObject{{"name", "set"},
                                                {"backgrounds", QJsonObject{{"headerTextPixelSize", 30}}}}})}}
            << QVariantMap{} << QStringList{"default", "alternate", "zero", "half", "set"}
            << QStringList{"zero:headerFontSize=24", "half:headerFontSize=24", "set:headerFontSize=30"} << "";
    // A font given as a number takes alternate's Tahoma, and a named font is used as it stands.
    // The button font, which the theme does not give, comes from alternate's parent.
    QTest::newRow("font that is not a name takes the parent's")
            << QVariantMap{{"a.theme",
                            file(QJsonObject{{"name", "fonts"},
                                             {"parent", "alternate"},
                                             {"backgrounds", QJsonObject{{"font", 5}}},
                                             {"antenna_button", QJsonObject{{"font", "DejaVu Sans"}}}})}}
            << QVariantMap{} << QStringList{"default", "alternate", "fonts"}
            << QStringList{"fonts:windowFont=Tahoma", "fonts:antBtnFont=DejaVu Sans",
                           "fonts:btnFont=FreeSans"}
            << "";
    // A section that is a number, a group that is a string and an unknown top-level key are all
    // treated as absent, so the default's values are used.
    QTest::newRow("sections and groups that are not objects count as empty")
            << QVariantMap{{"a.theme", file(QJsonObject{{"name", "odd"},
                                                        {"button", 7},
                                                        {"check_button", QJsonObject{{"normal", "red"}}},
                                                        {"comment", "ignored"}})}}
            << QVariantMap{} << QStringList{"default", "alternate", "odd"}
            << QStringList{"odd:btnFontSize=14", "odd:checkBtnNormal.text=#d8d8d8"} << "";
}

void TestThemes::themeFiles()
{
    QFETCH(QVariantMap, userFiles);
    QFETCH(QVariantMap, systemFiles);
    QFETCH(QStringList, themes);
    QFETCH(QStringList, values);
    QFETCH(QString, logLine);

    // Both folders were emptied in init(), so only this row's files are present when the manager
    // is built.
    writeFiles(m_userFolder, userFiles);
    writeFiles(m_systemFolder, systemFiles);
    const ThemeManager manager(m_systemFolder, nullptr);

    if (!themes.isEmpty())
        QCOMPARE(manager.allThemes(), themes);
    for (const QString &value : values) {
        // For "big:btnNormal.text=#e0e0e0", name is "big", property is "btnNormal.text", and the
        // expected text is expectation("#e0e0e0"), that is "#ffe0e0e0".
        const QString name = value.section(':', 0, 0);
        const QString property = value.section(':', 1).section('=', 0, 0);
        const Theme *found = theme(manager, name);
        QVERIFY2(found, qPrintable(name));
        QCOMPARE(probe(found, property), expectation(value.section('=', 1)));
    }
    if (!logLine.isEmpty())
        QVERIFY2(logged(logLine), qPrintable(logLine));
}

void TestThemes::colours_data()
{
    // The JSON value written both as the normal button text colour and as the window colour
    // color1.
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("background");

    // A colour group keeps what the file gives, even when it is no colour; a background colour
    // that is no colour is the parent's.
    QTest::newRow("six digits") << QJsonValue("#a879f6") << "#ffa879f6"
                                << "#ffa879f6";
    QTest::newRow("three digits") << QJsonValue("#abc") << "#ffaabbcc"
                                  << "#ffaabbcc";
    QTest::newRow("eight digits carry alpha first") << QJsonValue("#72487906") << "#72487906"
                                                    << "#72487906";
    QTest::newRow("twelve digits") << QJsonValue("#ffff00000000") << "#ffff0000"
                                   << "#ffff0000";
    QTest::newRow("keyword") << QJsonValue("steelblue") << "#ff4682b4"
                             << "#ff4682b4";
    QTest::newRow("keyword in capitals") << QJsonValue("Red") << "#ffff0000"
                                         << "#ffff0000";
    // From here on, the value is no colour: the button text is kept as an invalid colour, while
    // color1 takes the default's #3a3838.
    QTest::newRow("no hash") << QJsonValue("f87906") << "invalid"
                             << "#ff3a3838";
    QTest::newRow("five digits") << QJsonValue("#12345") << "invalid"
                                 << "#ff3a3838";
    QTest::newRow("not hexadecimal") << QJsonValue("#gggggg") << "invalid"
                                     << "#ff3a3838";
    QTest::newRow("unknown word") << QJsonValue("reddish") << "invalid"
                                  << "#ff3a3838";
    QTest::newRow("empty") << QJsonValue("") << "invalid"
                           << "#ff3a3838";
    QTest::newRow("number") << QJsonValue(255) << "invalid"
                            << "#ff3a3838";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "invalid"
                          << "#ff3a3838";
    QTest::newRow("array") << QJsonValue(QJsonArray{255, 0, 0}) << "invalid"
                           << "#ff3a3838";
}

void TestThemes::colours()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, buttonText);
    QFETCH(QString, background);

    // The file's theme has no parent key, so each value it leaves out comes from the default
    // theme.
    writeFiles(m_userFolder, {{"a.theme", file(colourTheme(value))}});
    const ThemeManager manager(m_systemFolder, nullptr);
    const Theme *colours = manager.get("colours");
    QVERIFY(colours);
    QCOMPARE(probe(colours, "btnNormal.text"), buttonText);
    QCOMPARE(probe(colours, "color1"), background);
    // The theme sets only the button's text colour, so the background of the same group must still
    // come from the parent.
    QCOMPARE(probe(colours, "btnNormal.background"), QString("#ff555353"));
}

void TestThemes::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("themesFromIt");
    QTest::addColumn<QString>("logLine");

    // The start of the log text expected for a file that does not parse as a JSON array. Some rows
    // add more of the line to it.
    const QString notValid = "is not valid theme file. ";
    QTest::newRow("empty") << QByteArray() << QStringList{} << notValid;
    QTest::newRow("not JSON") << QByteArray("theme = dark") << QStringList{} << notValid;
    // JSON that is cut off inside an object; the expected log fragment is about the parse offset.
    QTest::newRow("cut off") << QByteArray(R"([{"name": "cut", "backgrounds": {"fontPixelSize": )")
                             << QStringList{} << "offset: ";
    // mid(1) drops the leading "[" and chopped(2) drops the closing "]" and newline, which leaves
    // a single JSON object. The file parses without error yet is rejected because it is not an
    // array.
    QTest::newRow("object instead of array")
            << file(smallTheme("lone", QJsonValue::Null, 11)).mid(1).chopped(2) << QStringList{}
            << notValid + "no error occurred offset: 0";
    // The length is given so that the embedded zero bytes stay part of the data.
    QTest::newRow("binary") << QByteArray("\x00\xff[\x01{\"name\"\x00", 11) << QStringList{} << notValid;
    // The first theme is kept, but the number after it ends the reading of the file, so "after" is
    // never loaded.
    QTest::newRow("element not an object stops the file")
            << QByteArray(R"([{"name": "before"}, 5, {"name": "after"}])") << QStringList{"before"}
            << "bad.theme is not valid structure file";
    // An element without a name is skipped, and reading goes on with the next one.
    QTest::newRow("element without a name is skipped")
            << QByteArray(R"([{"parent": null}, {"name": "after"}])") << QStringList{"after"}
            << "Theme object is not valid. Name not found";
    QTest::newRow("name not a string is skipped")
            << QByteArray(R"([{"name": 5}, {"name": null}, {"name": "after"}])") << QStringList{"after"}
            << "Theme object is not valid. Name not found";
    // 100000 opening brackets nested deeply, which must be rejected without the theme load failing
    // as a whole.
    QTest::newRow("deeply nested") << QByteArray(100000, '[') << QStringList{} << notValid;
}

void TestThemes::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, themesFromIt);
    QFETCH(QString, logLine);

    // A folder named like a theme file is passed over; the good file after the bad one loads.
    QVERIFY(QDir().mkpath(m_userFolder + "/a-folder.theme"));
    writeFiles(m_userFolder,
               {{"bad.theme", content}, {"good.theme", file(smallTheme("good", "alternate", 11))}});
    const ThemeManager manager(m_systemFolder, nullptr);

    // bad.theme sorts before good.theme, so whatever the bad file yields appears between the
    // built-in themes and "good".
    QCOMPARE(manager.allThemes(), QStringList({"default", "alternate"}) + themesFromIt + QStringList{"good"});
    // good takes the window font Tahoma from alternate, which shows that the file after the bad
    // one was fully loaded.
    QCOMPARE(probe(manager.get("good"), "windowFont"), QString("Tahoma"));
    QVERIFY2(logged(logLine), qPrintable(logLine));
}

void TestThemes::choosingStoresTheName()
{
    // The settings object is created before the manager so that it can read the name the manager
    // stores.
    Config config;
    ThemeManager manager(m_systemFolder, nullptr);
    QSignalSpy changed(&manager, &ThemeManager::currentChanged);

    manager.setCurrent("alternate");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager.current(), manager.get("alternate"));
    QCOMPARE(config.theme(), QString("alternate"));

    // The current name again: nothing emitted, nothing stored.
    config.setTheme("marker");
    manager.setCurrent("alternate");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(config.theme(), QString("marker"));

    // An unknown name changes nothing.
    manager.setCurrent("nonexistent");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager.current()->name(), QString("alternate"));
    QCOMPARE(config.theme(), QString("marker"));
    QVERIFY(logged("Attempt change theme to unknown name nonexistent"));

    // A change back to the default is a real change: it emits once more and stores "default".
    manager.setCurrent("default");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(manager.current()->name(), QString("default"));
    QCOMPARE(config.theme(), QString("default"));
}

void TestThemes::storedThemeIsAppliedAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("current");

    // With no name stored, the default theme is chosen.
    QTest::newRow("nothing stored") << QString() << "default";
    QTest::newRow("built-in theme") << "alternate"
                                    << "alternate";
    QTest::newRow("user theme") << "mine"
                                << "mine";
    QTest::newRow("default") << "default"
                             << "default";
    // A stored name that no theme has falls back to the default, and the stored name stays
    // unchanged.
    QTest::newRow("theme no longer there") << "gone"
                                           << "default";
}

void TestThemes::storedThemeIsAppliedAtStart()
{
    QFETCH(QString, stored);
    QFETCH(QString, current);

    // The user theme "mine" must be present for the "user theme" row to find it.
    writeFiles(m_userFolder, {{"mine.theme", file(smallTheme("mine", QJsonValue::Null, 11))}});
    // A temporary Config writes the stored name and is destroyed before the manager is built.
    Config().setTheme(stored);

    // No settings object exists yet, as when the panel asks for the themes first.
    QCOMPARE(Config::instance(), nullptr);
    const ThemeManager manager(m_systemFolder, nullptr);
    QCOMPARE(manager.current()->name(), current);
    // Building the manager must not overwrite the stored name, even when it falls back to the
    // default.
    QCOMPARE(Config().theme(), stored);
}

void TestThemes::loadingAgainAppends()
{
    writeFiles(m_userFolder, {{"mine.theme", file(smallTheme("mine", "alternate", 11))}});
    ThemeManager manager(m_systemFolder, nullptr);
    manager.setCurrent("mine");
    // The spy is created after construction, so only signals from the explicit load() are counted.
    QSignalSpy loaded(&manager, &ThemeManager::themesLoaded);

    manager.load();
    QCOMPARE(loaded.count(), 1);
    // A second load() adds its themes after those already listed, so every loaded name appears
    // twice.
    QCOMPARE(manager.allThemes(), QStringList({"default", "alternate", "mine", "alternate", "mine"}));
    QCOMPARE(manager.current()->name(), QString("mine"));
    // The current theme is still "mine", and get("mine") is expected to return that same object.
    QCOMPARE(manager.current(), manager.get("mine"));
}

// Creates the application object that QtTest needs and runs every private slot of TestThemes.
QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
