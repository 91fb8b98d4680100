// Runs the panel's QML tests (tests/qml/tst_*.qml) against the panel and front-end modules that
// the program links in statically.
#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

// Switches the translation of the panel the way the application does.
class PanelLanguage : public QObject
{
    Q_OBJECT

public:
    explicit PanelLanguage(QQmlEngine *engine)
        : QObject(engine)
        , m_engine(engine)
    {}

    Q_INVOKABLE bool use(const QString &localeName)
    {
        auto *translator = new QTranslator(this);
        const bool loaded = translator->load(QLocale(localeName), "qml", "_", ":/l10n", QString());
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        m_translator = translator;
        if (loaded)
            QCoreApplication::installTranslator(m_translator);
        m_engine->retranslate();
        return loaded;
    }

private:
    QQmlEngine *m_engine;
    QTranslator *m_translator = nullptr;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:

    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName("ZarerOruviv");
        QCoreApplication::setApplicationName("DezavUzavazIzirer");
        // The modules log; the tests have no log file to give them.
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath("qrc:/qt/qml");
        engine->rootContext()->setContextProperty("panelLanguage", new PanelLanguage(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(panel, Setup)

#include "tst_panel.moc"
