/*
 * Loads the QML panel, reports its first painted frame, and keeps the panel's and the toolkit's
 * translations in step with the language the operator picks. init() names the main thread, sets
 * the icon and font, then loads the panel; it fails when the font or the panel cannot load, and
 * only after a successful load does it hook up the first-frame report and the language models,
 * since both search the engine's root objects. fromGui, toGui, remoteConfig and cwInput all go
 * through findInPanel, so they give null until init has loaded the panel. setLanguage swaps the
 * one installed panel translator and the toolkit translator, then retranslates the engine.
 */
#include "BaseApplication.h"

#include "AudioDeviceInfo.h"

#include "CWModel.h"
#include "Config.h"
#include "LanguageModel.h"
#include "RadioInterface.h"
#include "RemoteConfigModel.h"
#include "SerialPortModel.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QQuickWindow>
#include <QThread>
#include <QTranslator>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

const log4cplus::Logger &appLogger()
{
    // A function-local static, so the logger is looked up once, on first use, with thread-safe
    // initialisation.
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("Application");
    return logger;
}

} // namespace

BaseApplication::BaseApplication(int &argc, char **argv)
    : QGuiApplication(argc, argv)
{}

BaseApplication::~BaseApplication()
{
    // Both translators are owned here; deleting null does nothing, so a language that was never
    // set is fine.
    delete m_translator;
    delete m_toolkitTranslator;
}

BaseApplication *BaseApplication::instance()
{
    // Null when no application object exists or when it is not a BaseApplication.
    return qobject_cast<BaseApplication *>(QCoreApplication::instance());
}

void BaseApplication::finalize() {}

bool BaseApplication::init()
{
    // Names the GUI thread so that it can be told apart from the worker threads.
    QThread::currentThread()->setObjectName("MainTh");
    LOG4CPLUS_DEBUG(appLogger(), Q_FUNC_INFO);
    // Registering the type by name lets AudioDeviceInfo values travel through queued connections
    // between threads.
    qRegisterMetaType<AudioDeviceInfo>("AudioDeviceInfo");

    setWindowIcon(QIcon(":/qt/qml/content/icons/app.ico"));

    // A return of -1 means the font failed to load; init then stops before the panel is loaded.
    if (QFontDatabase::addApplicationFont(":/qt/qml/content/fonts/FreeSans.otf") < 0) {
        qCritical("Cannot load font from resource");
        return false;
    }

    // QML modules are searched for both in the import path and in its "imports" subfolder.
    m_engine.addImportPath(m_importPath);
    m_engine.addImportPath(m_importPath + "imports");
    m_engine.load(panelUrl());
    // An empty root list means the panel failed to load; the engine's errors go to the message
    // log.
    if (m_engine.rootObjects().isEmpty())
        return false;
    reportFirstFrame();

    connectLanguageModels();
    return true;
}

void BaseApplication::reportFirstFrame()
{
    // init calls this only after it has checked that roots is not empty. If the root is not a
    // window, nothing is connected and panelShown is never emitted.
    auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
    if (!window)
        return;
    // The single-shot connection drops itself after the first frameSwapped, so panelShown fires
    // once.
    connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                LOG4CPLUS_INFO(appLogger(), "Panel shown");
                emit panelShown();
            },
            Qt::SingleShotConnection);
}

QUrl BaseApplication::panelUrl() const
{
    // Test seam: lets the start-up tests provoke a panel that cannot load.
    const QString replacement = qEnvironmentVariable("DZ_PANEL_URL");
    // When the variable is unset or empty, content/App.qml under the import path is used.
    return QUrl(replacement.isEmpty() ? m_importPath + "content/App.qml" : replacement);
}

void BaseApplication::connectLanguageModels()
{
    const auto roots = m_engine.rootObjects();
    for (QObject *root : roots) {
        // Every LanguageModel named "lanModel" under every root is hooked up, not only the first.
        const auto models = root->findChildren<LanguageModel *>("lanModel");
        for (LanguageModel *model : models) {
            // Connected before the Config check, so translations still switch when no Config
            // exists.
            connect(model, &LanguageModel::languageChanged, this, &BaseApplication::setLanguage);
            Config *config = Config::instance();
            if (!config) {
                LOG4CPLUS_WARN(appLogger(), "Cannot connect to config");
                continue;
            }
            // A language without a translation of its own gets the first one (English): the
            // panel's source texts are translation keys, not texts for the operator.
            const int row = model->indexOf(config->lang());
            // Selected before Config::setLang is connected, so any languageChanged this causes
            // does not reach Config.
            model->setCurrent(row >= 0 ? row : 0);
            // DirectConnection: Config::setLang runs at once, in the emitting thread.
            const bool connected = static_cast<bool>(connect(model, &LanguageModel::languageChanged, config,
                                                             &Config::setLang, Qt::DirectConnection));
            LOG4CPLUS_DEBUG(appLogger(), "Lang connected " << (connected ? 1 : 0));
        }
    }
}

void BaseApplication::useToolkitTranslation(const QLocale &locale)
{
    // Only one toolkit translator is held; it is uninstalled before it is deleted.
    if (m_toolkitTranslator) {
        removeTranslator(m_toolkitTranslator);
        delete m_toolkitTranslator;
        m_toolkitTranslator = nullptr;
    }
    // The QML engine installs the toolkit's translation for the desktop's language when it is
    // made (as its child): the language the operator chose takes its place.
    for (QTranslator *desktops : m_engine.findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
        removeTranslator(desktops);
        delete desktops;
    }
    // The toolkit speaks English by itself; its catalogue "qt" brings in those of its modules.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    // Made without a parent; m_toolkitTranslator owns it until the next call or the destructor.
    auto *translator = new QTranslator();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Loading by locale tries the language's variants in the toolkit's translations folder, such
    // as qt_ru_RU and then qt_ru.
    if (!translator->load(locale, "qt", "_", folder)) {
        LOG4CPLUS_WARN(appLogger(), "Cannot load the toolkit's translation for "
                                            << locale.name().toStdString() << " from "
                                            << folder.toStdString());
        // On failure nothing is installed and m_toolkitTranslator stays null.
        delete translator;
        return;
    }
    installTranslator(translator);
    m_toolkitTranslator = translator;
}

// Each lookup searches the panel anew by object name, so it gives null before init or when there
// is no such object.
RadioInterface *BaseApplication::fromGui() const
{
    return findInPanel<RadioInterface>("fromGui");
}

RadioInterface *BaseApplication::toGui() const
{
    return findInPanel<RadioInterface>("toGui");
}

RemoteConfigModel *BaseApplication::remoteConfig() const
{
    return findInPanel<RemoteConfigModel>("RemoteModel");
}

CWModel *BaseApplication::cwInput() const
{
    // No name is given: the first CWModel in root order is returned.
    return findInPanel<CWModel>();
}

void BaseApplication::setLanguage(const QLocale &locale)
{
    LOG4CPLUS_DEBUG(appLogger(), Q_FUNC_INFO << " " << locale.name().toStdString());
    // The old translator is removed before it is deleted, and m_translator is reassigned at once
    // so it never dangles.
    if (m_translator) {
        removeTranslator(m_translator);
        delete m_translator;
    }
    // A translator that fails to load is kept but not installed; removing it on the next call then
    // simply finds nothing to remove.
    m_translator = new QTranslator();
    // The default suffix: the built-in files are qml_en.qm and qml_ru.qm.
    if (m_translator->load(locale, "qml", "_", ":/l10n"))
        installTranslator(m_translator);
    else
        LOG4CPLUS_ERROR(appLogger(), "Cannot load translate for " << locale.name().toStdString());
    // The toolkit translation is switched before retranslate(), so that one pass updates the
    // bindings with both.
    useToolkitTranslation(locale);
    m_engine.retranslate();
    // Listed anew, so that its texts follow the new language.
    if (SerialPortModel *ports = findInPanel<SerialPortModel>())
        ports->refresh();
}
