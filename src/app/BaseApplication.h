#pragma once

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QString>
#include <QUrl>

class QTranslator;
class RadioInterface;
class RemoteConfigModel;
class CWModel;

// The application frame: loads the panel, finds the objects it creates and switches its language.
class BaseApplication : public QGuiApplication
{
    Q_OBJECT

public:
    BaseApplication(int &argc, char **argv);
    ~BaseApplication() override;

    static BaseApplication *instance();

    virtual void finalize();
    virtual bool init();

    RadioInterface *fromGui() const;
    RadioInterface *toGui() const;
    RemoteConfigModel *remoteConfig() const;
    // The CW window's model: the first one in the panel.
    CWModel *cwInput() const;

    QQmlApplicationEngine &engine() { return m_engine; }

signals:
    // The panel's first frame is on screen.
    void panelShown();

public slots:
    void setLanguage(const QLocale &locale);

protected:
    void setImportPath(const QString &path) { m_importPath = path; }

    // First object of type T under any root object, optionally with the given object name.
    template<typename T>
    T *findInPanel(const QString &objectName = QString()) const;

private:
    QUrl panelUrl() const;
    void useToolkitTranslation(const QLocale &locale);
    void connectLanguageModels();
    // Logs when the panel's first frame is on screen.
    void reportFirstFrame();

    QQmlApplicationEngine m_engine;
    QString m_importPath;
    QTranslator *m_translator = nullptr;
    // The toolkit's own texts (standard buttons, dialogs) in the same language.
    QTranslator *m_toolkitTranslator = nullptr;
};

template<typename T>
T *BaseApplication::findInPanel(const QString &objectName) const
{
    const auto roots = m_engine.rootObjects();
    for (QObject *root : roots) {
        if (auto *candidate = qobject_cast<T *>(root);
            candidate && (objectName.isEmpty() || root->objectName() == objectName))
            return candidate;
        const auto children = root->findChildren<T *>(objectName, Qt::FindChildrenRecursively);
        if (!children.isEmpty())
            return children.first();
    }
    return nullptr;
}
