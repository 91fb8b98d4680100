#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <functional>

class QEventLoop;
class QSettings;
class QTimer;

namespace QKeychain {
class Job;
}

// Keeps the login password in the desktop's secret store, under the application's name and
// the settings file's path. Where no secret service answers, the password stays in the
// settings file under "main/password" and the file is made readable by its owner only; a
// clear-text password found in the file while a secret store answers is moved into the store.
//
// The password is read once, by load(), on the thread the object lives in, without waiting: the
// secret store answers in the background (a locked keyring may first ask the operator). Until it
// has answered, or failed, or not answered within the wait limit, the password is not known:
// isKnown() is false, and whoever logs in waits for known(). password() may be called from any
// thread. Writes to the secret store run in the background too.
class PasswordStore : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *settingsKey = "main/password";

    enum class Place { Unknown, SecretStore, SettingsFile };

    // The settings object and its guard belong to the caller and outlive the store.
    PasswordStore(QSettings *settings, QMutex *settingsMutex, QObject *parent = nullptr);
    ~PasswordStore() override;

    // How long the secret store may take to answer the read, and how long waitForWrites() waits;
    // stores built afterwards start with the default limit (10 s unless changed, for instance by
    // tests).
    void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

    static void setDefaultWaitLimit(std::chrono::milliseconds limit);

    // Asks the secret store for the password and returns at once. Owner's thread only.
    void load();

    // Whether the password is known: the secret store answered or failed, the wait limit ran
    // out, or the operator set one. Any thread.
    bool isKnown() const { return m_known.load(); }

    // Waits, at most the wait limit, until the secret store has taken every write; what it has
    // not taken by then is kept in the settings file. Owner's thread only.
    void waitForWrites();

    QString password() const;
    void setPassword(const QString &password);

    Place place() const { return m_place; }

signals:
    // The password may have changed: load() has read the settings file's, or the secret
    // store's answer is in.
    void passwordLoaded();
    // The password has become known (once).
    void known();

private:
    QString service() const;
    QString key() const;
    void handleRead(QKeychain::Job *job);
    void giveUpWaiting();
    void settle();
    void handleWrite(QKeychain::Job *job);
    void startWrite(const QString &password);
    void fallBack(const QString &reason);
    void writeToFile(const QString &password);
    void makeFilePrivate();
    void removeFromFile();
    bool waitUntil(const std::function<bool()> &done);

    QSettings *m_settings;
    QMutex *m_settingsMutex;
    mutable QMutex m_cacheMutex;
    QString m_cache;
    Place m_place = Place::Unknown;
    bool m_loading = false;
    std::atomic<bool> m_known{false};
    QTimer *m_readLimit = nullptr;
    bool m_setWhileLoading = false;
    bool m_warned = false;
    int m_pendingWrites = 0;
    QEventLoop *m_waiting = nullptr;
    std::chrono::milliseconds m_waitLimit;
    log4cplus::Logger m_logger;
};
