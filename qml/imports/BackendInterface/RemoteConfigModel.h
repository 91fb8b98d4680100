/*
 * QML reads each box setting through a property and writes it through the setter of the same name,
 * while the choice lists for the combo boxes are RemoteItemModel members exposed as CONSTANT
 * pointer properties, so QML binds to each list once and only its rows vary. Tasks meant for the
 * box leave through sendTask and tasks from the box arrive through handleTask, so the owner must
 * connect both for a setting to reach the box and come back. powerOff, reboot and reset are
 * commands QML calls directly as methods.
 */
#pragma once

#include "RemoteItemModel.h"
#include "Task.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <log4cplus/logger.h>

// Mirror of the remote box's own settings. The box is the master: a change made here is sent
// to the box at once, and the screen shows a value only once the box reports it back.
class RemoteConfigModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(RemoteItemModel *radioTypesModel READ radioTypesModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *ttyPortModel READ ttyPortModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *ttySpeedModel READ ttySpeedModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *ttyBitsModel READ ttyBitsModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *ttyParityModel READ ttyParityModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *ttyStopBitsModel READ ttyStopBitsModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *soundInModel READ soundInModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *soundOutModel READ soundOutModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *rtsModel READ rtsModel CONSTANT)
    Q_PROPERTY(RemoteItemModel *dtrModel READ dtrModel CONSTANT)
    Q_PROPERTY(QVariant defaultValue READ defaultValue CONSTANT)

    Q_PROPERTY(QVariant radioType READ radioType WRITE setRadioType NOTIFY radioTypeChanged)
    Q_PROPERTY(int remPinUpTimeOn READ remPinUpTimeOn WRITE setRemPinTimeOn NOTIFY remPinTimeOnChanged)
    Q_PROPERTY(
            int timeoutPowerOff READ timeoutPowerOff WRITE setTimeoutPowerOff NOTIFY timeoutPowerOffChanged)
    Q_PROPERTY(int cwLeadTime READ cwLeadTime WRITE setCwLeadTime NOTIFY cwLeadTimeChanged)
    Q_PROPERTY(int cwTailTime READ cwTailTime WRITE setCwTailTime NOTIFY cwTailTimeChanged)
    Q_PROPERTY(int audioBufLen READ audioBufLen WRITE setAudioBufLen NOTIFY audioBufLenChanged)
    Q_PROPERTY(bool pttByCat READ pttByCat WRITE setPttByCat NOTIFY pttByCatChanged)
    Q_PROPERTY(
            bool sendAudioWhenTx READ sendAudioWhenTx WRITE setSendAudioWhenTx NOTIFY sendAudioWhenTxChanged)
    Q_PROPERTY(QVariant ttyPort READ ttyPort WRITE setTtyPort NOTIFY ttyPortChanged)
    Q_PROPERTY(QVariant ttySpeed READ ttySpeed WRITE setTtySpeed NOTIFY ttySpeedChanged)
    Q_PROPERTY(QVariant ttyBits READ ttyBits WRITE setTtyBits NOTIFY ttyBitsChanged)
    Q_PROPERTY(QVariant ttyParity READ ttyParity WRITE setTtyParity NOTIFY ttyParityChanged)
    Q_PROPERTY(QVariant ttyStopBits READ ttyStopBits WRITE setTtyStopBits NOTIFY ttyStopBitsChanged)
    Q_PROPERTY(QVariant soundIn READ soundIn WRITE setSoundIn NOTIFY soundInChanged)
    Q_PROPERTY(QVariant soundOut READ soundOut WRITE setSoundOut NOTIFY soundOutChanged)
    Q_PROPERTY(RS_Control rts READ rts WRITE setRts NOTIFY rtsChanged)
    Q_PROPERTY(RS_Control dtr READ dtr WRITE setDtr NOTIFY dtrChanged)
    Q_PROPERTY(bool compressAudio READ compressAudio WRITE setCompressAudio NOTIFY compressAudioChanged)
    Q_PROPERTY(bool rtsInvert READ rtsInvert WRITE setRtsInvert NOTIFY rtsInvertChanged)
    Q_PROPERTY(bool dtrInvert READ dtrInvert WRITE setDtrInvert NOTIFY dtrInvertChanged)
    Q_PROPERTY(int mtuSize READ mtuSize WRITE setMtuSize NOTIFY mtuSizeChanged)
    Q_PROPERTY(QString remoteBoxVersion READ remoteBoxVersion WRITE setRemoteBoxVersion NOTIFY
                       remoteBoxVersionChanged)

public:
    // What the box's serial control lines RTS and DTR are used for.
    enum RS_Control { Disable = 0, PTT = 1, CW = 2 };
    // Q_ENUM registers RS_Control with the meta-object system, so QML can write RS_Control.PTT and
    // the rts and dtr properties can carry the type; the explicit numbers 0, 1 and 2 are what any
    // comparison as int sees, so they must not be renumbered.
    Q_ENUM(RS_Control)

    explicit RemoteConfigModel(QObject *parent = nullptr);

    // Each list is a member, not a heap object, so the pointer handed to QML is valid exactly as
    // long as this object lives.
    RemoteItemModel *radioTypesModel() { return &m_radioTypesModel; }

    RemoteItemModel *ttyPortModel() { return &m_ttyPortModel; }

    RemoteItemModel *ttySpeedModel() { return &m_ttySpeedModel; }

    RemoteItemModel *ttyBitsModel() { return &m_ttyBitsModel; }

    RemoteItemModel *ttyParityModel() { return &m_ttyParityModel; }

    RemoteItemModel *ttyStopBitsModel() { return &m_ttyStopBitsModel; }

    RemoteItemModel *soundInModel() { return &m_soundInModel; }

    RemoteItemModel *soundOutModel() { return &m_soundOutModel; }

    RemoteItemModel *rtsModel() { return &m_rtsModel; }

    RemoteItemModel *dtrModel() { return &m_dtrModel; }

    // Returns a copy of a const member fixed at construction, which is why the property can be
    // CONSTANT.
    QVariant defaultValue() const { return m_defaultValue; }

    QVariant radioType() const { return m_radioType; }

    // The property is remPinUpTimeOn, but its setter is setRemPinTimeOn and its signal
    // remPinTimeOnChanged; QML sees only the property name, while C++ code must use the other two
    // names.
    int remPinUpTimeOn() const { return m_remPinUpTimeOn; }

    int timeoutPowerOff() const { return m_timeoutPowerOff; }

    int cwLeadTime() const { return m_cwLeadTime; }

    int cwTailTime() const { return m_cwTailTime; }

    int audioBufLen() const { return m_audioBufLen; }

    bool pttByCat() const { return m_pttByCat; }

    bool sendAudioWhenTx() const { return m_sendAudioWhenTx; }

    QVariant ttyPort() const { return m_ttyPort; }

    QVariant ttySpeed() const { return m_ttySpeed; }

    QVariant ttyBits() const { return m_ttyBits; }

    QVariant ttyParity() const { return m_ttyParity; }

    QVariant ttyStopBits() const { return m_ttyStopBits; }

    QVariant soundIn() const { return m_soundIn; }

    QVariant soundOut() const { return m_soundOut; }

    RS_Control rts() const { return m_rts; }

    RS_Control dtr() const { return m_dtr; }

    bool compressAudio() const { return m_compressAudio; }

    bool rtsInvert() const { return m_rtsInvert; }

    bool dtrInvert() const { return m_dtrInvert; }

    int mtuSize() const { return m_mtuSize; }

    QString remoteBoxVersion() const { return m_remoteBoxVersion; }

    // Units are the ones the parameter names give: seconds, minutes, milliseconds and frames.
    void setRadioType(const QVariant &radioType);
    void setRemPinTimeOn(int seconds);
    void setTimeoutPowerOff(int minutes);
    void setCwLeadTime(int milliseconds);
    void setCwTailTime(int milliseconds);
    void setAudioBufLen(int frames);
    void setPttByCat(bool pttByCat);
    void setSendAudioWhenTx(bool send);
    void setTtyPort(const QVariant &port);
    void setTtySpeed(const QVariant &speed);
    void setTtyBits(const QVariant &bits);
    void setTtyParity(const QVariant &parity);
    void setTtyStopBits(const QVariant &stopBits);
    void setSoundIn(const QVariant &device);
    void setSoundOut(const QVariant &device);
    void setRts(RS_Control role);
    void setDtr(RS_Control role);
    void setCompressAudio(bool compress);
    void setRtsInvert(bool invert);
    void setDtrInvert(bool invert);
    void setMtuSize(int mtu);
    void setRemoteBoxVersion(const QString &version);

    // These three have no property of their own, so no Changed signal is declared for them.
    Q_INVOKABLE void powerOff();
    Q_INVOKABLE void reboot();
    Q_INVOKABLE void reset();

public slots:
    // Entry point for tasks from the box; connect the transport's incoming tasks here.
    void handleTask(TaskPtr task);

signals:
    // Carries every task meant for the box; when it is not connected, nothing reaches the box.
    void sendTask(TaskPtr task);

    void radioTypeChanged();
    void remPinTimeOnChanged();
    void timeoutPowerOffChanged();
    void cwLeadTimeChanged();
    void cwTailTimeChanged();
    void audioBufLenChanged();
    void pttByCatChanged();
    void sendAudioWhenTxChanged();
    void ttyPortChanged();
    void ttySpeedChanged();
    void ttyBitsChanged();
    void ttyParityChanged();
    void ttyStopBitsChanged();
    void soundInChanged();
    void soundOutChanged();
    void rtsChanged();
    void dtrChanged();
    // Unlike the other Changed signals, compressAudioChanged and mtuSizeChanged carry the new
    // value, so a C++ receiver can act on it without reading the property back.
    void compressAudioChanged(bool compress);
    void rtsInvertChanged();
    void dtrInvertChanged();
    void mtuSizeChanged(int mtu);
    void remoteBoxVersionChanged();

private:
    // The texts of the line roles follow the program's language.
    void translateLineRoles();
    // Stores a changed value and sends it to the box; an unchanged value sends nothing.
    template<typename T>
    void change(T &field, const T &value, Protocol::CommandsRemoteSettings command);
    void fillList(RemoteItemModel &model, const QVariant &value);

    // Being const, it can be set only in the constructor's initializer list and never changes
    // afterwards.
    const QVariant m_defaultValue;
    RemoteItemModel m_radioTypesModel;
    RemoteItemModel m_ttyPortModel;
    RemoteItemModel m_ttySpeedModel;
    RemoteItemModel m_ttyBitsModel;
    RemoteItemModel m_ttyParityModel;
    RemoteItemModel m_ttyStopBitsModel;
    RemoteItemModel m_soundInModel;
    RemoteItemModel m_soundOutModel;
    RemoteItemModel m_rtsModel;
    RemoteItemModel m_dtrModel;
    // Held as QVariant, the same type as RemoteItem::value, so a choice picked from a list can be
    // stored as it is.
    QVariant m_radioType;
    QVariant m_ttyPort;
    QVariant m_ttySpeed;
    QVariant m_soundIn;
    QVariant m_soundOut;
    QVariant m_ttyStopBits;
    QVariant m_ttyParity;
    QVariant m_ttyBits;
    // Both lines start as Disable and not inverted.
    RS_Control m_rts = Disable;
    RS_Control m_dtr = Disable;
    bool m_rtsInvert = false;
    bool m_dtrInvert = false;
    // The numbers start at zero and the version is empty, so until something is stored QML shows
    // 0, false and an empty string.
    int m_remPinUpTimeOn = 0;
    bool m_pttByCat = false;
    bool m_sendAudioWhenTx = false;
    int m_timeoutPowerOff = 0;
    int m_cwLeadTime = 0;
    int m_cwTailTime = 0;
    int m_audioBufLen = 0;
    bool m_compressAudio = false;
    int m_mtuSize = 0;
    QString m_remoteBoxVersion;

    log4cplus::Logger m_logger;
};
