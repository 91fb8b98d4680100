/*
 * Keeps the password in one of two places, the secret store or the settings file, and moves it
 * between them as the store answers or fails. load() first puts the file's value into a cache
 * guarded by its own mutex, then starts a background keychain read and a one-shot timer. Whichever
 * of handleRead and giveUpWaiting comes first settles the known flag, which flips once per load.
 * Writes go through startWrite and are counted in m_pendingWrites; handleWrite either clears the
 * file's copy or falls back to the file. Once the place is SettingsFile, setPassword writes to the
 * file directly, and waitForWrites, hooked to aboutToQuit, waits in a local event loop until the
 * count reaches zero or the limit runs out.
 */
#include "PasswordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <log4cplus/loggingmacros.h>
#include <qt6keychain/keychain.h>

#include <atomic>

namespace {

// Kept as a count of milliseconds so it fits in an atomic. Each constructor copies it, so a change
// reaches only stores built afterwards.
std::atomic<std::chrono::milliseconds::rep> defaultWaitLimit{10000};

} // namespace

void PasswordStore::setDefaultWaitLimit(std::chrono::milliseconds limit)
{
    defaultWaitLimit.store(limit.count());
}

PasswordStore::PasswordStore(QSettings *settings, QMutex *settingsMutex, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_settingsMutex(settingsMutex)
    , m_waitLimit(defaultWaitLimit.load())
    , m_logger(log4cplus::Logger::getInstance("Config"))
{
    // Settle the writes while the event loop ends and everything else still stands, rather
    // than in the destructor, which runs while the QML engine is being torn down.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PasswordStore::waitForWrites);
}

PasswordStore::~PasswordStore() = default;

QString PasswordStore::service() const
{
    return QCoreApplication::applicationName();
}

QString PasswordStore::key() const
{
    // One secret per settings file, so separate settings folders keep separate passwords.
    QMutexLocker lock(m_settingsMutex);
    return m_settings->fileName();
}

void PasswordStore::load()
{
    Q_ASSERT(QThread::currentThread() == thread());
    bool changed = false;
    {
        QMutexLocker lock(m_settingsMutex);
        const QString stored = m_settings->value(settingsKey).toString();
        QMutexLocker cacheLock(&m_cacheMutex);
        changed = m_cache != stored;
        m_cache = stored;
    }
    m_loading = true;
    // Known goes back to false even when an earlier load settled it, so settle() can emit known()
    // again for this read.
    m_known.store(false);
    auto *job = new QKeychain::ReadPasswordJob(service());
    job->setKey(key());
    connect(job, &QKeychain::Job::finished, this, &PasswordStore::handleRead);
    job->start();
    // The timer is made once and reused, so repeated loads restart the same timer rather than
    // adding timers.
    if (!m_readLimit) {
        m_readLimit = new QTimer(this);
        m_readLimit->setSingleShot(true);
        connect(m_readLimit, &QTimer::timeout, this, &PasswordStore::giveUpWaiting);
    }
    // If the read answers first, handleRead stops the timer; if the timer fires first,
    // giveUpWaiting settles on the file's value while the read keeps running.
    m_readLimit->start(m_waitLimit);
    // A field that shows the password before it was read follows now; where no secret store
    // answers, the settings file's password is the one.
    if (changed)
        emit passwordLoaded();
}

void PasswordStore::giveUpWaiting()
{
    // m_loading stays true after giving up, so a late answer still goes through handleRead and may
    // replace the cache.
    if (!m_loading)
        return;
    // A store that does not answer counts as a failed one: the settings file's value stands.
    LOG4CPLUS_WARN(m_logger, "The secret store has not answered yet; the password follows when it does");
    settle();
}

void PasswordStore::settle()
{
    // exchange lets only the first of the timeout, the read and setPassword emit known() for this
    // load.
    if (!m_known.exchange(true))
        emit known();
}

void PasswordStore::handleRead(QKeychain::Job *job)
{
    m_loading = false;
    if (m_readLimit)
        m_readLimit->stop();
    const QKeychain::Error error = job->error();
    // EntryNotFound is not a failure: the store works but holds nothing under this key, so the
    // branches below run with an empty answer.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
        fallBack(job->errorString());
        settle();
        return;
    }

    m_place = Place::SecretStore;
    QString clearText;
    {
        QMutexLocker lock(m_settingsMutex);
        clearText = m_settings->value(settingsKey).toString();
    }
    // For example, with the file holding a password and the store answering NoError, the middle
    // branch writes the file's password to the store, and handleWrite removes it from the file
    // once that write succeeds.
    if (m_setWhileLoading) {
        // The operator's newer password wins; if it went to the file meanwhile, it moves too.
        if (!clearText.isEmpty())
            startWrite(password());
    } else if (!clearText.isEmpty()) {
        LOG4CPLUS_INFO(m_logger, "Moving the password from the settings file into the secret store");
        startWrite(clearText);
    } else {
        // The store's answer replaces the cache only when the file holds no password; on
        // EntryNotFound the cache becomes empty.
        removeFromFile();
        const QString stored = error == QKeychain::NoError
                                       ? static_cast<QKeychain::ReadPasswordJob *>(job)->textData()
                                       : QString();
        QMutexLocker cacheLock(&m_cacheMutex);
        m_cache = stored;
    }
    emit passwordLoaded();
    settle();
}

QString PasswordStore::password() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_cache;
}

void PasswordStore::setPassword(const QString &password)
{
    {
        QMutexLocker lock(&m_cacheMutex);
        m_cache = password;
    }
    if (m_loading)
        m_setWhileLoading = true;
    // Before any answer m_place is Unknown, so the password goes to the secret store; after a
    // fallback, every later password goes straight to the file.
    if (m_place == Place::SettingsFile)
        writeToFile(password);
    else
        startWrite(password);
    // The operator's own password is never stale.
    settle();
}

void PasswordStore::startWrite(const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(service());
    job->setKey(key());
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, &PasswordStore::handleWrite);
    // Each started write adds one; handleWrite takes it off, and waitForWrites waits for zero.
    ++m_pendingWrites;
    job->start();
}

void PasswordStore::handleWrite(QKeychain::Job *job)
{
    --m_pendingWrites;
    if (job->error() == QKeychain::NoError) {
        // After a fallback the file is where the password lives, so a write that succeeds late
        // leaves the file as it is.
        if (m_place != Place::SettingsFile) {
            m_place = Place::SecretStore;
            removeFromFile();
        }
    } else if (m_place != Place::SettingsFile) {
        fallBack(job->errorString());
    }
    // Wakes waitUntil's loop so it checks the count again instead of sleeping until the limit.
    if (m_waiting)
        m_waiting->quit();
}

void PasswordStore::waitForWrites()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (waitUntil([this] { return m_pendingWrites == 0; }))
        return;
    // Writes still running by then count as failed, so the cache's password goes into the file
    // before the program exits.
    if (m_place != Place::SettingsFile)
        fallBack("the secret store did not take the password in time");
}

void PasswordStore::fallBack(const QString &reason)
{
    m_place = Place::SettingsFile;
    if (!m_warned) {
        m_warned = true;
        LOG4CPLUS_WARN(m_logger, "No secret store available ("
                                         << reason.toStdString()
                                         << "); the password is kept in the settings file, "
                                            "readable only by its owner");
    }
    const QString current = password();
    bool inFile = false;
    {
        QMutexLocker lock(m_settingsMutex);
        inFile = m_settings->contains(settingsKey);
    }
    // With nothing to keep, an empty cache and no key in the file, the file is only made
    // owner-only; otherwise the cache's password, even an empty one, is written over the file's.
    if (current.isEmpty() && !inFile)
        makeFilePrivate();
    else
        writeToFile(current);
}

void PasswordStore::makeFilePrivate()
{
    QMutexLocker lock(m_settingsMutex);
    const QString path = m_settings->fileName();
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void PasswordStore::writeToFile(const QString &password)
{
    QMutexLocker lock(m_settingsMutex);
    const QString path = m_settings->fileName();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, ownerOnly);
    } else {
        // Created private before the first byte goes in; later saves keep the permissions.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly, ownerOnly);
    }
    m_settings->setValue(settingsKey, password);
    m_settings->sync();
}

void PasswordStore::removeFromFile()
{
    QMutexLocker lock(m_settingsMutex);
    if (!m_settings->contains(settingsKey))
        return;
    m_settings->remove(settingsKey);
    m_settings->sync();
}

// Checks done before any loop and after each pass; the loop quits on the limit's timeout or on any
// handleWrite. User input is excluded while it waits. True means the condition held, false that
// the limit ran out first.
bool PasswordStore::waitUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(m_waitLimit);
    m_waiting = &loop;
    while (!done() && limit.isActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waiting = nullptr;
    return done();
}
