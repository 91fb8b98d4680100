// Runs the panel's QML tests (tests/qml/tst_*.qml) against the panel and front-end modules that
// the program links in statically.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "PanelLanguage.h"
#include "RemoteConfigModel.h"
#include "Task.h"

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

// The remote box as the remote settings screen meets it: reports that reach the model as the
// control channel hands them over, and the tasks the model sends, recorded.
class BoxStandIn : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Records what the model sends from now on.
    Q_INVOKABLE void listen(RemoteConfigModel *model)
    {
        m_sent.clear();
        connect(model, &RemoteConfigModel::sendTask, this, [this](const TaskPtr &task) {
            m_sent.append(QVariantMap{{"destination", static_cast<int>(task->destination())},
                                      {"command", static_cast<int>(task->command())},
                                      {"value", task->data()}});
        });
    }

    // A report of the box's remote settings.
    Q_INVOKABLE void report(RemoteConfigModel *model, int command, const QVariant &value)
    {
        model->handleTask(std::make_shared<Task>(Protocol::Destination::RemoteSettings,
                                                 static_cast<Protocol::CommandsRemoteSettings>(command),
                                                 value));
    }

    // The tasks sent since listen(): each with its destination, command and value.
    Q_INVOKABLE QVariantList sent() const { return m_sent; }

private:
    QVariantList m_sent;
};

// Keys as a keyboard of another layout sends them: the key's code and its text, which the test
// framework's own key functions know only for Latin letters.
class LayoutKeys : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void click(QWindow *window, int key, const QString &text, int modifiers = 0)
    {
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QGuiApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QGuiApplication::sendEvent(window, &release);
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:

    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName("ZarerOruviv");
        QCoreApplication::setApplicationName("DezavUzavazIzirer");
        QCoreApplication::setApplicationVersion(DZ_VERSION);
        // The modules log; the tests have no log file to give them.
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath("qrc:/qt/qml");
        engine->rootContext()->setContextProperty("panelLanguage", new PanelLanguage(engine));
        engine->rootContext()->setContextProperty("box", new BoxStandIn(engine));
        engine->rootContext()->setContextProperty("layoutKeys", new LayoutKeys(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(panel, Setup)

#include "tst_panel.moc"
