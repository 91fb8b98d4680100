/*
 * Keeps the application's settings in one settings file behind a mutex, so read() and write() may
 * be called from worker threads, while the password goes through a separate store that shares the
 * same settings object and mutex. The last constructed instance is published through an atomic
 * pointer for instance(), and the destructor clears it only if it still names that instance.
 * Getters read a key with a fallback. Setters either always write and signal, compare first and
 * signal only on a change, or write silently. A few static helpers open the file on their own and
 * need no instance.
 */
#include "Config.h"

#include "PasswordStore.h"
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSettings>

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <atomic>

namespace {

// Cleared only by the destructor of the instance it names; a later Config replaces it.
std::atomic<Config *> lastInstance{nullptr};
// Set before construction to leave the password unread until readPassword() is called.
std::atomic<bool> passwordReadOnRequest{false};

// Serves both as the default when no speed is stored and as the replacement for a stored speed
// above maximumWpm.
constexpr int fallbackWpm = 20;

} // namespace

Config::Config(QObject *parent)
    : QObject(parent)
    , m_settings(SettingsFile::open().release())
    , m_passwords(new PasswordStore(m_settings, &m_mutex, this))
    , m_logger(log4cplus::Logger::getInstance("Config"))
{
    LOG4CPLUS_DEBUG(m_logger, "config: " << m_settings->fileName().toStdString());
    // Asked for once here, on the owner's thread, without waiting; workers then read the kept copy.
    connect(m_passwords, &PasswordStore::passwordLoaded, this, &Config::passwordChanged);
    connect(m_passwords, &PasswordStore::known, this, &Config::passwordKnown);
    if (!passwordReadOnRequest.load())
        readPassword();
    // Published only once the connections are made and the password has been asked for.
    lastInstance.store(this);
}

Config::~Config()
{
    // Waits for the store's pending writes before the settings object it was given is deleted
    // below.
    m_passwords->waitForWrites();
    {
        QMutexLocker lock(&m_mutex);
        // Flushes unsaved values to the file before the object goes.
        m_settings->sync();
        delete m_settings;
        m_settings = nullptr;
    }
    Config *self = this;
    // Clears the pointer only if it still names this object; a newer instance stays published.
    lastInstance.compare_exchange_strong(self, nullptr);
}

Config *Config::instance()
{
    return lastInstance.load();
}

void Config::setPasswordReadOnRequest(bool onRequest)
{
    passwordReadOnRequest.store(onRequest);
}

void Config::readPassword()
{
    // The guard turns a second call into a no-op, whether the constructor or a later caller made
    // the first.
    if (m_passwordRequested)
        return;
    m_passwordRequested = true;
    m_passwords->load();
}

QString Config::fileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

QStringList Config::storedHostApis()
{
    const std::unique_ptr<QSettings> settings = SettingsFile::open();
    // Opens its own QSettings, so it works without an instance; the main API defaults to "off" and
    // the virtual cable's to an empty text.
    return {settings->value("audio/api", "off").toString(), settings->value("audio/vac_api").toString()};
}

QVariant Config::read(const QString &key, const QVariant &fallback) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key, fallback);
}

void Config::write(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
}

QString Config::readString(const QString &key, const QString &fallback) const
{
    return read(key, fallback).toString();
}

// Two fallbacks: fallback when the key is missing, whenUnreadable when the stored value does not
// convert to int. For example micLevel gives 50 with no key and 100 for a stored "loud".
int Config::readInt(const QString &key, int fallback, int whenUnreadable) const
{
    bool ok = false;
    const int value = read(key, fallback).toInt(&ok);
    return ok ? value : whenUnreadable;
}

bool Config::writeIfChanged(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    const QVariant stored = m_settings->value(key);
    // A missing key yields an invalid QVariant, so even an empty text written to an absent key
    // counts as a change and is stored. The comparison is on the text form, so a stored 5 equals
    // "5".
    if (stored.isValid() && stored.toString() == value)
        return false;
    m_settings->setValue(key, value);
    return true;
}

// Getters

QString Config::user() const
{
    return readString("main/user");
}

QString Config::password() const
{
    return m_passwords->password();
}

bool Config::isPasswordKnown() const
{
    return m_passwords->isKnown();
}

QString Config::address() const
{
    return readString("main/address");
}

ushort Config::tcpPort() const
{
    return static_cast<ushort>(read("main/control_port", 6991).toUInt());
}

ushort Config::udpPort() const
{
    return static_cast<ushort>(read("main/audio_port", 6992).toUInt());
}

QString Config::winkeyPort() const
{
    return readString("serial/winkey/port");
}

QString Config::catPort() const
{
    return readString("serial/cat/port");
}

QString Config::cwKeyComPort() const
{
    return readString("serial/cw/port");
}

QString Config::footSwitchPortName() const
{
    return readString("serial/foot_switch/port");
}

QString Config::vacInput() const
{
    return readString("audio/vac_input");
}

QString Config::vacOutput() const
{
    return readString("audio/vac_output");
}

QString Config::vacApi() const
{
    return readString("audio/vac_api");
}

QString Config::audioApi() const
{
    return readString("audio/api", "off");
}

QString Config::playback() const
{
    return readString("audio/audio_output", "off");
}

QString Config::microphone() const
{
    return readString("audio/audio_input", "default");
}

QString Config::cwxF1() const
{
    return readString("cwx/f1");
}

QString Config::cwxF4() const
{
    return readString("cwx/f4");
}

QString Config::cwxF5() const
{
    return readString("cwx/f5");
}

QString Config::cwxF8() const
{
    return readString("cwx/f8");
}

QString Config::theme() const
{
    return readString("theme");
}

RadioInterface::Step Config::step() const
{
    return static_cast<RadioInterface::Step>(read("main/step", 100).toInt());
}

Config::ComPortType Config::footSwitchPortType() const
{
    return static_cast<ComPortType>(read("serial/foot_switch/type", 0).toInt());
}

int Config::cwxWPM() const
{
    // A missing key reads as 20; a value above maximumWpm is logged and also read as 20; a value
    // that does not convert to a number reads as 0.
    const int wpm = read("cwx/wpm", fallbackWpm).toInt();
    if (wpm > maximumWpm) {
        LOG4CPLUS_WARN(m_logger,
                       "Unsupported wpm value " << wpm << ". Interpreting as value " << fallbackWpm);
        return fallbackWpm;
    }
    return wpm;
}

QLocale Config::lang() const
{
    const QVariant stored = read("main/language");
    // A stored locale is returned only when the value is valid and converts; otherwise the default
    // QLocale.
    if (stored.canConvert<QLocale>() && stored.isValid())
        return stored.value<QLocale>();
    return QLocale();
}

int Config::audioBufferLen() const
{
    return read("audio/audio-buffer-len", 5).toInt();
}

int Config::vacAudioBufferLen() const
{
    return read("audio/digi-buffer-len", 5).toInt();
}

int Config::micLevel() const
{
    return readInt("audio/mic-level", 50, 100);
}

int Config::playbackLevel() const
{
    return readInt("audio/playback-level", 50, 100);
}

int Config::vacInputLevel() const
{
    return readInt("audio/vac-in-level", 50, 100);
}

int Config::vacOutputLevel() const
{
    return readInt("audio/vac-out-level", 50, 100);
}

int Config::cwxPitchLevel() const
{
    return readInt("cwx/pitch-level", 50, 50);
}

int Config::cwxPitchFreq() const
{
    return readInt("cwx/pitch", 600, 600);
}

ushort Config::tciPort() const
{
    bool ok = false;
    // A stored value that is not a number or exceeds 65535 gives 40001 instead.
    const uint port = read("tci/port", 40001).toUInt(&ok);
    // 0 lets the server take a free port, which it names in the log.
    return ok && port <= 65535 ? static_cast<ushort>(port) : 40001;
}

bool Config::tciListenOnAllAddresses() const
{
    return read("tci/listen_on_all_addresses", false).toBool();
}

QStringList Config::tciAllowedOrigins() const
{
    // One origin reads as a text, several (separated by commas in the file) as a list.
    return read("tci/allowed_origins").toStringList();
}

int Config::txTimeoutMinutes() const
{
    // A value outside the range the settings window offers is not the operator's: the default.
    const int minutes = readInt("tx/timeout_minutes", defaultTxTimeoutMinutes, defaultTxTimeoutMinutes);
    // Both a missing and an unreadable entry give the default, and anything outside
    // 0..longestTxTimeoutMinutes is replaced by it too.
    return minutes >= 0 && minutes <= longestTxTimeoutMinutes ? minutes : defaultTxTimeoutMinutes;
}

// Unconditional setters: write and announce every time.

void Config::setUser(const QString &user)
{
    write("main/user", user);
    emit userChanged();
}

void Config::setPassword(const QString &password)
{
    // Goes to the password store, not to a settings key through write().
    m_passwords->setPassword(password);
    emit passwordChanged();
}

void Config::setAddress(const QString &address)
{
    write("main/address", address);
    emit addressChanged();
}

void Config::setTcpPort(ushort port)
{
    // Stored as int; tcpPort() reads it back with toUInt and narrows it to ushort.
    write("main/control_port", static_cast<int>(port));
    emit tcpPortChanged();
}

void Config::setUdpPort(ushort port)
{
    write("main/audio_port", static_cast<int>(port));
    emit udpPortChanged();
}

void Config::setWinkeyPort(const QString &port)
{
    write("serial/winkey/port", port);
    emit winkeyPortChanged();
}

void Config::setCatPort(const QString &port)
{
    write("serial/cat/port", port);
    emit catPortChanged();
}

void Config::setFootSwitchPortName(const QString &port)
{
    write("serial/foot_switch/port", port);
    emit footSwitchPortNameChanged();
}

void Config::setFootSwitchPortType(ComPortType type)
{
    write("serial/foot_switch/type", static_cast<int>(type));
    emit footSwitchPortTypeChanged();
}

void Config::setCwKeyComPort(const QString &port)
{
    write("serial/cw/port", port);
    emit cwKeyComPortChanged();
}

void Config::setCwxF1(const QString &text)
{
    write("cwx/f1", text);
    emit cwxF1Changed();
}

void Config::setCwxF4(const QString &text)
{
    write("cwx/f4", text);
    emit cwxF4Changed();
}

void Config::setCwxF5(const QString &text)
{
    write("cwx/f5", text);
    emit cwxF5Changed();
}

void Config::setCwxF8(const QString &text)
{
    write("cwx/f8", text);
    emit cwxF8Changed();
}

void Config::setMicLevel(int level)
{
    write("audio/mic-level", level);
    emit micLevelChanged(level);
}

void Config::setPlaybackLevel(int level)
{
    write("audio/playback-level", level);
    emit playbackLevelChanged(level);
}

void Config::setVacInputLevel(int level)
{
    write("audio/vac-in-level", level);
    emit vacInputLevelChanged(level);
}

void Config::setVacOutputLevel(int level)
{
    write("audio/vac-out-level", level);
    emit vacOutputLevelChanged(level);
}

void Config::setAudioBufferLen(int len)
{
    write("audio/audio-buffer-len", len);
    emit audioBufferLenChanged(len);
}

void Config::setVacAudioBufferLen(int len)
{
    write("audio/digi-buffer-len", len);
    emit vacAudioBufferLenChanged(len);
}

void Config::setcwxPitchLevel(int level)
{
    write("cwx/pitch-level", level);
    emit cwxPitchLevelChanged(level);
}

void Config::setcwxPitchFreq(int freq)
{
    write("cwx/pitch", freq);
    emit cwxPitchFreqChanged(freq);
}

// Compare-first setters: a change is judged against the raw stored value.

void Config::setVacInput(const QString &deviceName)
{
    // writeIfChanged compares and writes under one lock, so another thread's write cannot slip
    // between the check and the write.
    if (writeIfChanged("audio/vac_input", deviceName))
        emit vacInputChanged(deviceName);
}

void Config::setVacOutput(const QString &deviceName)
{
    if (writeIfChanged("audio/vac_output", deviceName))
        emit vacOutputChanged(deviceName);
}

void Config::setVacApi(const QString &hostApi)
{
    if (writeIfChanged("audio/vac_api", hostApi))
        emit vacApiChanged(hostApi);
}

void Config::setAudioApi(const QString &hostApi)
{
    if (writeIfChanged("audio/api", hostApi))
        emit audioApiChanged(hostApi);
}

void Config::setPlayback(const QString &deviceName)
{
    if (writeIfChanged("audio/audio_output", deviceName))
        emit playbackChanged(deviceName);
}

void Config::setMicrophone(const QString &deviceName)
{
    if (writeIfChanged("audio/audio_input", deviceName))
        emit microphoneChanged(deviceName);
}

void Config::setCwxWPM(int wpm)
{
    // Compared with what cwxWPM() reports, not the raw entry: with 99 stored (read as 20), setting
    // 20 writes nothing.
    if (cwxWPM() == wpm)
        return;
    write("cwx/wpm", wpm);
    emit cwxWPMChanged(wpm);
}

void Config::setTciPort(ushort port)
{
    if (tciPort() == port)
        return;
    write("tci/port", static_cast<int>(port));
    emit tciPortChanged(port);
}

void Config::setTciListenOnAllAddresses(bool all)
{
    if (tciListenOnAllAddresses() == all)
        return;
    write("tci/listen_on_all_addresses", all);
    emit tciListenOnAllAddressesChanged(all);
}

void Config::setTciAllowedOrigins(const QStringList &origins)
{
    if (tciAllowedOrigins() == origins)
        return;
    write("tci/allowed_origins", origins);
    emit tciAllowedOriginsChanged(origins);
}

void Config::setTxTimeoutMinutes(int minutes)
{
    // Clamped before comparing: -5 becomes 0 and a value above longestTxTimeoutMinutes becomes
    // that limit, so only in-range minutes are stored.
    minutes = std::clamp(minutes, 0, longestTxTimeoutMinutes);
    if (txTimeoutMinutes() == minutes)
        return;
    write("tx/timeout_minutes", minutes);
    emit txTimeoutMinutesChanged(minutes);
}

// Silent setters.

void Config::setStep(RadioInterface::Step step)
{
    write("main/step", static_cast<int>(step));
}

void Config::setLang(const QLocale &lang)
{
    write("main/language", lang);
}

void Config::setTheme(const QString &theme)
{
    write("theme", theme);
}

QRect Config::windowPlace(const QString &window) const
{
    // Kept as plain numbers: the settings file takes no serialized objects.
    const QStringList numbers = readString("windows/" + window).split(QLatin1Char(','));
    // Anything but exactly four comma-separated integers reads as an empty QRect; "10,20,800,600"
    // gives a frame at (10,20) sized 800 by 600.
    if (numbers.size() != 4)
        return {};
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = numbers.at(i).trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    const QRect frame(values[0], values[1], values[2], values[3]);
    // isEmpty() holds for a width or height of zero or less, so "0,0,0,600" also reads as an empty
    // QRect.
    return frame.isEmpty() ? QRect() : frame;
}

void Config::setWindowPlace(const QString &window, const QRect &frame)
{
    const QString key = "windows/" + window;
    // An empty frame removes the key rather than storing it, which windowPlace() then reads as an
    // empty QRect; the lock is taken here because remove() does not go through write().
    if (frame.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_settings->remove(key);
        return;
    }
    write(key,
          QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

unsigned long Config::logLevel() const
{
    // The root logger's live level, not the one stored under logLevelKey.
    return static_cast<unsigned long>(log4cplus::Logger::getRoot().getLogLevel());
}

void Config::setLogLevel(int level)
{
    log4cplus::Logger::getRoot().setLogLevel(level);
    // Existing loggers are set too, so none keeps an older explicit level.
    for (log4cplus::Logger &logger : log4cplus::Logger::getCurrentLoggers())
        logger.setLogLevel(level);
    // Kept for the next start, which begins logging at this level.
    write(logLevelKey, level);
}

std::optional<int> Config::storedLogLevel()
{
    const std::unique_ptr<QSettings> settings = SettingsFile::open();
    bool ok = false;
    // A missing or non-numeric entry gives nullopt, so a caller can tell "none stored" from a
    // stored 0.
    const int level = settings->value(logLevelKey).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return level;
}
