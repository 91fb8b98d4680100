#pragma once

#include "Theme.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <log4cplus/logger.h>

#include <vector>

// Keeps every theme the program knows and the one the panel shows. The built-in "default"
// theme is the root of all inheritance; the others come from "*.theme" files in the user's
// and the system's theme folders.
// Themes reach QML as plain pointers to final properties, so that the QML compiler can type
// and compile the panel's bindings ahead of time; QML cannot change a theme all the same.
class ThemeManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Theme *current READ current NOTIFY currentChanged FINAL)

public:
    explicit ThemeManager(QObject *parent = nullptr);
    // Reads the system's themes from systemFolder instead of the installed one.
    ThemeManager(const QString &systemFolder, QObject *parent);
    ~ThemeManager() override;

    Theme *current() const;

    // "default" followed by the names of the loaded themes in load order.
    Q_INVOKABLE QStringList allThemes() const;
    // Makes the theme of that name current and stores the choice in the settings.
    Q_INVOKABLE void setCurrent(const QString &name);
    // The first loaded theme of that name; the default theme is not among them.
    Q_INVOKABLE Theme *get(const QString &name) const;

    // Where the user's theme files live: "themes" beside the settings file.
    static QString userFolder();
    static QString systemFolder();

public slots:
    // Reads every theme file; themes loaded before stay.
    void load();

signals:
    void currentChanged();
    void themesLoaded();

private:
    struct Parent
    {
        enum Kind { Default, Named, Invalid } kind;

        QString name;
    };

    static Parent parentOf(const QJsonObject &object);

    void readFile(const QString &path);
    // Builds a theme and, first, the ancestors it needs that are not started yet.
    void build(const QString &name);
    void create(const QString &name);
    // Selects a theme; false when no theme has that name.
    bool select(const QString &name);
    void applyStoredTheme();
    static QString storedTheme();
    static void storeTheme(const QString &name);

    std::vector<Theme *> m_themes;
    // The first loaded theme of each name.
    QHash<QString, Theme *> m_firstByName;
    Theme *m_default;
    int m_current = -1;
    QString m_systemFolder;

    // Theme objects read from the files, by name, and their names in the order read.
    QHash<QString, QJsonObject> m_objects;
    QStringList m_order;
    // The names whose building has started.
    QSet<QString> m_started;

    log4cplus::Logger m_logger;
};
