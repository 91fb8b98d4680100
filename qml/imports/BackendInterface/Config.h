#pragma once

#include "RadioInterface.h"

#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <log4cplus/logger.h>

#include <optional>

class PasswordStore;
class QSettings;

// The client's local settings. Every read goes to the settings file and every write goes
// straight into it; the getters may be called from worker threads.
class Config : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(ushort tcpPort READ tcpPort WRITE setTcpPort NOTIFY tcpPortChanged)
    Q_PROPERTY(ushort udpPort READ udpPort WRITE setUdpPort NOTIFY udpPortChanged)
    Q_PROPERTY(QString winkeyPort READ winkeyPort WRITE setWinkeyPort NOTIFY winkeyPortChanged)
    Q_PROPERTY(QString catPort READ catPort WRITE setCatPort NOTIFY catPortChanged)
    Q_PROPERTY(RadioInterface::Step step READ step WRITE setStep)
    Q_PROPERTY(QString vacInput READ vacInput WRITE setVacInput NOTIFY vacInputChanged)
    Q_PROPERTY(QString vacOutput READ vacOutput WRITE setVacOutput NOTIFY vacOutputChanged)
    Q_PROPERTY(QString vacApi READ vacApi WRITE setVacApi NOTIFY vacApiChanged)
    Q_PROPERTY(QString footSwitchPortName READ footSwitchPortName WRITE setFootSwitchPortName NOTIFY
                       footSwitchPortNameChanged)
    Q_PROPERTY(ComPortType footSwitchPortType READ footSwitchPortType WRITE setFootSwitchPortType NOTIFY
                       footSwitchPortTypeChanged)
    Q_PROPERTY(QString cwKeyComPort READ cwKeyComPort WRITE setCwKeyComPort NOTIFY cwKeyComPortChanged)
    Q_PROPERTY(QString cwxF1 READ cwxF1 WRITE setCwxF1 NOTIFY cwxF1Changed)
    Q_PROPERTY(QString cwxF5 READ cwxF5 WRITE setCwxF5 NOTIFY cwxF5Changed)
    Q_PROPERTY(QString cwxF4 READ cwxF4 WRITE setCwxF4 NOTIFY cwxF4Changed)
    Q_PROPERTY(QString cwxF8 READ cwxF8 WRITE setCwxF8 NOTIFY cwxF8Changed)
    Q_PROPERTY(int cwxWPM READ cwxWPM WRITE setCwxWPM NOTIFY cwxWPMChanged)
    Q_PROPERTY(QLocale lang READ lang WRITE setLang)
    Q_PROPERTY(int audioBufferLen READ audioBufferLen WRITE setAudioBufferLen NOTIFY audioBufferLenChanged)
    Q_PROPERTY(int vacAudioBufferLen READ vacAudioBufferLen WRITE setVacAudioBufferLen NOTIFY
                       vacAudioBufferLenChanged)
    Q_PROPERTY(int micLevel READ micLevel WRITE setMicLevel NOTIFY micLevelChanged)
    Q_PROPERTY(int playbackLevel READ playbackLevel WRITE setPlaybackLevel NOTIFY playbackLevelChanged)
    Q_PROPERTY(int vacInputLevel READ vacInputLevel WRITE setVacInputLevel NOTIFY vacInputLevelChanged)
    Q_PROPERTY(int vacOutputLevel READ vacOutputLevel WRITE setVacOutputLevel NOTIFY vacOutputLevelChanged)
    Q_PROPERTY(QString audioApi READ audioApi WRITE setAudioApi NOTIFY audioApiChanged)
    Q_PROPERTY(QString playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(QString microphone READ microphone WRITE setMicrophone NOTIFY microphoneChanged)
    Q_PROPERTY(int cwxPitchLevel READ cwxPitchLevel WRITE setcwxPitchLevel NOTIFY cwxPitchLevelChanged)
    Q_PROPERTY(int cwxPitchFreq READ cwxPitchFreq WRITE setcwxPitchFreq NOTIFY cwxPitchFreqChanged)
    Q_PROPERTY(ushort tciPort READ tciPort WRITE setTciPort NOTIFY tciPortChanged)
    Q_PROPERTY(bool tciListenOnAllAddresses READ tciListenOnAllAddresses WRITE setTciListenOnAllAddresses
                       NOTIFY tciListenOnAllAddressesChanged)
    Q_PROPERTY(QStringList tciAllowedOrigins READ tciAllowedOrigins WRITE setTciAllowedOrigins NOTIFY
                       tciAllowedOriginsChanged)
    Q_PROPERTY(int txTimeoutMinutes READ txTimeoutMinutes WRITE setTxTimeoutMinutes NOTIFY
                       txTimeoutMinutesChanged)

public:
    enum ComPortType { DSR = 0, RTS = 1 };
    Q_ENUM(ComPortType)

    // The transmit time-out, in minutes: its default and its range (0 is no time-out).
    static constexpr int defaultTxTimeoutMinutes = 3;
    static constexpr int longestTxTimeoutMinutes = 120;
    // The highest keying speed kept; a higher one stored reads as the default speed.
    static constexpr int maximumWpm = 300;

    explicit Config(QObject *parent = nullptr);
    ~Config() override;

    // The store built last; null before the first one exists.
    static Config *instance();

    // Whether a store asks the secret store for the password as it is built (the default), or
    // only when readPassword() is called: the program asks once its panel shows, so that loading
    // the secret store's library and the session bus never hold the first frame up. Until then
    // isPasswordKnown() stays false, and nobody logs in.
    static void setPasswordReadOnRequest(bool onRequest);
    // Asks the secret store for the password unless this store has asked already.
    void readPassword();

    QString user() const;
    QString password() const;
    // Whether password() holds the password to log in with: false while the secret store's
    // answer is pending. Any thread.
    bool isPasswordKnown() const;
    QString address() const;
    ushort tcpPort() const;
    ushort udpPort() const;
    QString winkeyPort() const;
    QString catPort() const;
    RadioInterface::Step step() const;
    QString vacInput() const;
    QString vacOutput() const;
    QString vacApi() const;
    QString footSwitchPortName() const;
    ComPortType footSwitchPortType() const;
    QString cwKeyComPort() const;
    QString cwxF1() const;
    QString cwxF5() const;
    QString cwxF4() const;
    QString cwxF8() const;
    int cwxWPM() const;
    QLocale lang() const;
    int audioBufferLen() const;
    int vacAudioBufferLen() const;
    int micLevel() const;
    int playbackLevel() const;
    int vacInputLevel() const;
    int vacOutputLevel() const;
    QString audioApi() const;
    QString playback() const;
    QString microphone() const;
    int cwxPitchLevel() const;
    int cwxPitchFreq() const;
    // The TCI server's port, and whether it admits programs on other computers: any program that
    // reaches it can key the transmitter, so it listens on the loopback addresses unless this is set.
    ushort tciPort() const;
    bool tciListenOnAllAddresses() const;
    // The web pages that may open the TCI server ("http://localhost:8080"): none unless listed,
    // as any page the browser shows could otherwise key the transmitter.
    QStringList tciAllowedOrigins() const;
    // Continuous transmission longer than this is switched off; 0: never.
    int txTimeoutMinutes() const;

    void setUser(const QString &user);
    void setPassword(const QString &password);
    void setAddress(const QString &address);
    void setTcpPort(ushort port);
    void setUdpPort(ushort port);
    void setWinkeyPort(const QString &port);
    void setCatPort(const QString &port);
    void setStep(RadioInterface::Step step);
    void setVacInput(const QString &deviceName);
    void setVacOutput(const QString &deviceName);
    void setVacApi(const QString &hostApi);
    void setFootSwitchPortName(const QString &port);
    void setFootSwitchPortType(ComPortType type);
    void setCwKeyComPort(const QString &port);
    void setCwxF1(const QString &text);
    void setCwxF5(const QString &text);
    void setCwxF4(const QString &text);
    void setCwxF8(const QString &text);
    void setCwxWPM(int wpm);
    void setAudioBufferLen(int len);
    void setVacAudioBufferLen(int len);
    void setMicLevel(int level);
    void setPlaybackLevel(int level);
    void setVacInputLevel(int level);
    void setVacOutputLevel(int level);
    void setAudioApi(const QString &hostApi);
    void setPlayback(const QString &deviceName);
    void setMicrophone(const QString &deviceName);
    void setcwxPitchLevel(int level);
    void setcwxPitchFreq(int freq);
    void setTciPort(ushort port);
    void setTciListenOnAllAddresses(bool all);
    void setTciAllowedOrigins(const QStringList &origins);
    void setTxTimeoutMinutes(int minutes);

    Q_INVOKABLE QString theme() const;
    void setTheme(const QString &theme);

    // The level of the log, set on every logger and kept in the settings for the next start.
    static constexpr const char *logLevelKey = "main/log_level";
    // Where a window of the panel was left on the desktop ("panel", "cw", ...): a null frame when
    // none is stored. Setting an empty frame forgets it.
    Q_INVOKABLE QRect windowPlace(const QString &window) const;
    Q_INVOKABLE void setWindowPlace(const QString &window, const QRect &frame);

    Q_INVOKABLE unsigned long logLevel() const;
    Q_INVOKABLE void setLogLevel(int level);
    // The level chosen last, read straight from the settings file (for the start, before the
    // panel has made the store); none when no level was chosen or it is not a number.
    static std::optional<int> storedLogLevel();

    // Path of the settings file, for the log and for the user's theme folder.
    QString fileName() const;

    // The host APIs of the main and the cable stream as stored, read straight from the settings
    // file: for start-up work that runs before the panel has made the store.
    static QStringList storedHostApis();

public slots:
    void setLang(const QLocale &lang);

signals:
    void userChanged();
    void passwordChanged();
    void addressChanged();
    void audioBufferLenChanged(int len);
    void vacAudioBufferLenChanged(int len);
    void tcpPortChanged();
    void udpPortChanged();
    void winkeyPortChanged();
    void catPortChanged();
    void vacInputChanged(QString deviceName);
    void vacOutputChanged(QString deviceName);
    void vacApiChanged(QString hosApi);
    void footSwitchPortNameChanged();
    void footSwitchPortTypeChanged();
    void cwKeyComPortChanged();
    void cwxF1Changed();
    void cwxF5Changed();
    void cwxF4Changed();
    void cwxF8Changed();
    void cwxWPMChanged(int wpm);
    void micLevelChanged(int level);
    void playbackLevelChanged(int level);
    void vacInputLevelChanged(int level);
    void vacOutputLevelChanged(int level);
    void playbackChanged(QString deviceName);
    void audioApiChanged(QString hostApi);
    void microphoneChanged(QString deviceName);
    void cwxPitchLevelChanged(int level);
    void cwxPitchFreqChanged(int freq);
    void tciPortChanged(ushort port);
    void tciListenOnAllAddressesChanged(bool all);
    void tciAllowedOriginsChanged(QStringList origins);
    void txTimeoutMinutesChanged(int minutes);
    // The password has become known (once per store).
    void passwordKnown();

private:
    QVariant read(const QString &key, const QVariant &fallback = {}) const;
    void write(const QString &key, const QVariant &value);
    QString readString(const QString &key, const QString &fallback = {}) const;
    int readInt(const QString &key, int fallback, int whenUnreadable) const;
    // Writes only when the stored raw value differs; true when it wrote.
    bool writeIfChanged(const QString &key, const QString &value);

    mutable QMutex m_mutex;
    QSettings *m_settings;
    PasswordStore *m_passwords;
    bool m_passwordRequested = false;
    log4cplus::Logger m_logger;
};
