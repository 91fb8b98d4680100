/*
 * Collects themes from the built-in resource file and from the user's and the system's theme
 * folders, builds each one on its parent, and tracks which one is current. load reads every file
 * into m_objects by name, with the first definition winning. It loads "default" without a parent,
 * then builds the rest in file order, each after its ancestors: build walks up the parent chain
 * and create makes one Theme. The scratch maps are cleared afterwards. Finished themes live in
 * m_themes and m_firstByName, and are owned as QObject children of their parent theme or of the
 * manager. The chosen name is read from and written to the settings through Config when one
 * exists, and otherwise straight from the settings file.
 */
#include "ThemeManager.h"

#include "Config.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QQmlEngine>
#include <QSettings>

#include <log4cplus/loggingmacros.h>

#include <algorithm>

namespace {

// The name kept apart: its theme is m_default, which is never in m_themes, and a parent of this
// name, or no parent at all, means m_default.
const QString defaultName = QStringLiteral("default");
// A Qt resource path; it is read first, so its themes win over same-named themes in the folders.
const QString builtInFile = QStringLiteral(":/themes/default.theme");
const QString installedFolder = QStringLiteral("/usr/share/DezavUzavazIzirer/themes");

// The "*.theme" files of a folder, sorted by name without regard to case.
QStringList themeFiles(const QString &folder)
{
    // Left empty for a missing folder, so load simply reads fewer files.
    QStringList paths;
    const QDir dir(folder);
    if (!dir.exists())
        return paths;
    // QDir::Files skips a folder even when its name ends in ".theme".
    const QFileInfoList entries
            = dir.entryInfoList({QStringLiteral("*.theme")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        paths.append(entry.absoluteFilePath());
    return paths;
}

// log4cplus streams take std::string; toStdString converts the text as UTF-8.
std::string text(const QString &string)
{
    return string.toStdString();
}

} // namespace

ThemeManager::ThemeManager(QObject *parent)
    : ThemeManager(installedFolder, parent)
{}

ThemeManager::ThemeManager(const QString &systemFolder, QObject *parent)
    : QObject(parent)
    , m_default(new Theme(defaultName, this))
    , m_systemFolder(systemFolder)
    , m_logger(log4cplus::Logger::getInstance("Theme"))
{
    // Keeps the QML engine from deleting the default theme that current() hands out.
    QQmlEngine::setObjectOwnership(m_default, QQmlEngine::CppOwnership);
    // Themes are loaded before the stored name is applied, so that name can be found.
    load();
    applyStoredTheme();
}

ThemeManager::~ThemeManager()
{
    // A theme owns the themes built on it, and a file may chain thousands of them. A child is
    // always loaded after its parent, so deleting from the last loaded deletes only leaves
    // and never recurses down a long chain.
    for (auto it = m_themes.rbegin(); it != m_themes.rend(); ++it)
        delete *it;
}

// Any index outside m_themes, including the -1 that select sets for "default", gives m_default.
Theme *ThemeManager::current() const
{
    if (m_current < 0 || m_current >= static_cast<int>(m_themes.size()))
        return m_default;
    return m_themes[static_cast<size_t>(m_current)];
}

// "default" is listed even when no default object was found; a name loaded by two calls to load
// appears twice.
QStringList ThemeManager::allThemes() const
{
    QStringList names{defaultName};
    for (const Theme *theme : m_themes)
        names.append(theme->name());
    return names;
}

void ThemeManager::setCurrent(const QString &name)
{
    // Choosing the current theme again neither signals nor stores anything.
    if (name == current()->name())
        return;
    if (!select(name)) {
        LOG4CPLUS_WARN(m_logger, "Attempt change theme to unknown name " << text(name));
        return;
    }
    emit currentChanged();
    storeTheme(name);
}

QString ThemeManager::storedTheme()
{
    // Config::instance() may be null, as the fallback below allows.
    if (const Config *config = Config::instance())
        return config->theme();
    // Without a store (a manager made outside the panel) the file is read directly.
    return SettingsFile::open()->value("theme").toString();
}

void ThemeManager::storeTheme(const QString &name)
{
    if (Config *config = Config::instance()) {
        config->setTheme(name);
        return;
    }
    // The temporary QSettings is destroyed at the end of the statement, and QSettings writes its
    // pending changes when destroyed.
    SettingsFile::open()->setValue("theme", name);
}

Theme *ThemeManager::get(const QString &name) const
{
    // Null for an unknown name, and for "default", which is never put in the map.
    return m_firstByName.value(name, nullptr);
}

QString ThemeManager::userFolder()
{
    if (const Config *config = Config::instance())
        return QFileInfo(config->fileName()).absolutePath() + QStringLiteral("/themes");
    // The same organisation, application, format and scope that SettingsFile::open is declared to
    // use, so the folder lies beside the same settings file.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/themes");
}

QString ThemeManager::systemFolder()
{
    return installedFolder;
}

void ThemeManager::load()
{
    // Built-in first, then the user's, then the system's; readFile's first-wins rule makes this
    // order the priority.
    QStringList paths{builtInFile};

    const QString user = userFolder();
    // A failure is only logged; themeFiles then finds no such folder and adds nothing.
    if (!QDir().mkpath(user))
        LOG4CPLUS_WARN(m_logger, "Cannot create themes folder '" << text(user) << "'");
    paths.append(themeFiles(user));
    paths.append(themeFiles(m_systemFolder));

    // Clears scratch state from an earlier load; m_themes and m_firstByName are kept.
    m_objects.clear();
    m_order.clear();
    m_started.clear();
    for (const QString &path : std::as_const(paths))
        readFile(path);

    if (m_objects.contains(defaultName)) {
        // Taking the default out of m_objects and m_order keeps build from making a second theme
        // of that name.
        const QJsonObject object = m_objects.take(defaultName);
        m_order.removeAll(defaultName);
        // On failure the default keeps the values read before the failing key, and is still used
        // as the root.
        if (!m_default->load(object, nullptr))
            LOG4CPLUS_ERROR(m_logger, "Cannot load default theme");
    } else {
        // Without a default object, m_default stays unloaded (sizes 0, invalid colours), and
        // themes built on it copy those values for whatever they leave out.
        LOG4CPLUS_WARN(m_logger, "default theme is not find");
    }

    for (const QString &name : std::as_const(m_order)) {
        // A theme already built as an ancestor of an earlier one is skipped here.
        if (!m_started.contains(name))
            build(name);
    }
    m_objects.clear();
    m_order.clear();
    m_started.clear();

    // Emitted whether or not any file could be read.
    emit themesLoaded();
}

void ThemeManager::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG4CPLUS_WARN(m_logger,
                       "Cannot open themes file '" << text(path) << "': " << text(file.errorString()));
        return;
    }

    // Stays zeroed when the JSON parses but is not an array, so the log then shows offset 0.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // fromJson gives a null document on a parse error, and a null document is not an array.
    if (!document.isArray()) {
        LOG4CPLUS_ERROR(m_logger, text(path) << " is not valid theme file. " << text(error.errorString())
                                             << " offset: " << error.offset);
        return;
    }

    const QJsonArray themes = document.array();
    for (const QJsonValue &value : themes) {
        // One non-object entry abandons the rest of the file; the entries before it stay in
        // m_objects.
        if (!value.isObject()) {
            LOG4CPLUS_ERROR(m_logger, text(path) << " is not valid structure file");
            return;
        }
        const QJsonObject object = value.toObject();
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!name.isString()) {
            LOG4CPLUS_WARN(m_logger, "Theme object is not valid. Name not found");
            // A nameless object is skipped on its own; the rest of the file is still read.
            continue;
        }
        // The first definition of a name wins: the built-in themes come first, then the
        // user's, then the system's.
        if (!m_objects.contains(name.toString())) {
            m_objects.insert(name.toString(), object);
            m_order.append(name.toString());
        }
    }
}

ThemeManager::Parent ThemeManager::parentOf(const QJsonObject &object)
{
    const QJsonValue parent = object.value(QLatin1String("parent"));
    // "parent": "default", null or missing all mean m_default; another string is Named even when
    // no theme has that name, which create checks.
    if (parent.isUndefined() || parent.isNull() || parent == QJsonValue(defaultName))
        return {Parent::Default, {}};
    if (!parent.isString())
        return {Parent::Invalid, {}};
    return {Parent::Named, parent.toString()};
}

void ThemeManager::build(const QString &name)
{
    // The default is loaded apart, by load itself.
    if (name == defaultName)
        return;

    // The theme and the ancestors not yet started, the theme first. They are built from the
    // oldest ancestor down, so that each finds its parent built (or failed) before it.
    QStringList chain;
    QString next = name;
    // The walk ends at a parent that is default, invalid, unknown or already started.
    while (!next.isEmpty()) {
        // Marking before following the parent is what ends a cycle. With A whose parent is B, and
        // B whose parent is A, the chain is A, B; B is created first, finds no built A and loads
        // without a parent, and then A is built on B.
        m_started.insert(next);
        chain.append(next);
        const Parent parent = parentOf(m_objects.value(next));
        next.clear();
        if (parent.kind == Parent::Named && !m_started.contains(parent.name)
            && m_objects.contains(parent.name))
            next = parent.name;
    }

    // Oldest ancestor first, so each create finds its parent already built or already failed.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        create(*it);
}

void ThemeManager::create(const QString &name)
{
    // A theme that was never read gives an empty object, whose parent counts as Default.
    const QJsonObject object = m_objects.value(name);
    const Parent parent = parentOf(object);

    Theme *parentTheme = nullptr;
    switch (parent.kind) {
    case Parent::Default:
        parentTheme = m_default;
        break;
    case Parent::Invalid:
        LOG4CPLUS_ERROR(m_logger, "Parent of theme " << text(name) << " is not a theme name");
        LOG4CPLUS_ERROR(m_logger, "Cannot load theme " << text(name));
        return;
    case Parent::Named:
        if (!m_objects.contains(parent.name)) {
            LOG4CPLUS_ERROR(m_logger, "Parent theme " << text(parent.name) << " of theme " << text(name)
                                                      << " is not defined");
            LOG4CPLUS_ERROR(m_logger, "Cannot load theme " << text(name));
            return;
        }
        // A parent that failed, or one met again in a cycle, leaves the theme without one.
        parentTheme = get(parent.name);
        break;
    }

    // A theme built without a parent theme belongs to the manager.
    QObject *owner = parentTheme ? static_cast<QObject *>(parentTheme) : this;
    // Owned by its parent theme when it has one, so deleting a parent also deletes its children.
    auto *theme = new Theme(name, owner);
    // The panel may hold a theme got from get(); the manager alone deletes it.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    // A failed theme is deleted and never listed, so its children find no parent through get and
    // load without one.
    if (theme->load(object, parentTheme)) {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Loaded theme " << text(name));
        m_themes.push_back(theme);
        // After a second load the name may already map to a theme from the first, and that earlier
        // theme stays the one get returns.
        if (!m_firstByName.contains(name))
            m_firstByName.insert(name, theme);
    } else {
        LOG4CPLUS_ERROR(m_logger, "Cannot load theme " << text(name));
        delete theme;
    }
}

bool ThemeManager::select(const QString &name)
{
    if (name == defaultName) {
        // -1 makes current() return m_default.
        m_current = -1;
        return true;
    }
    const Theme *theme = get(name);
    if (!theme)
        return false;
    // The theme comes from m_firstByName, which only holds themes pushed to m_themes, so find
    // always lands inside the vector.
    m_current = static_cast<int>(std::find(m_themes.cbegin(), m_themes.cend(), theme) - m_themes.cbegin());
    return true;
}

void ThemeManager::applyStoredTheme()
{
    const QString stored = storedTheme();
    // An unset setting gives an empty name and keeps the default.
    if (stored.isEmpty() || stored == current()->name())
        return;
    if (!select(stored)) {
        // The unknown name stays in the settings; only the current theme is left unchanged.
        LOG4CPLUS_WARN(m_logger, "Stored theme " << text(stored) << " is not among the loaded themes");
        return;
    }
    // Emitted only when the stored name actually changes the current theme.
    emit currentChanged();
}
