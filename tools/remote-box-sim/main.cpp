// remote-box-sim: a remote box on the developer's machine. See README.md for its defaults.
#include "SimControlServer.h"
#include "SimDatagramServer.h"
#include "SimOptions.h"
#include "SimRadioState.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstdio>

namespace {

// Exit code for bad option values and unreadable input files; failures to start listening or to
// write settings return 1.
constexpr int badUsage = 2;

// Accepts exactly three dot-separated numbers of 0..255, e.g. "0.2.0" gives {0, 2, 0}; "0.2" and
// "1.256.0" fail. Parts before a failing one are already written, but main then exits.
bool parseVersion(const QString &text, quint8 (&version)[3])
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint number = parts.at(i).toUInt(&ok);
        if (!ok || number > 255)
            return false;
        version[i] = static_cast<quint8>(number);
    }
    return true;
}

// The radio's modes by name, as the panel's buttons show them.
int modulationNamed(const QString &name)
{
    static const QStringList names{"AM", "LSB", "USB", "CW", "FM", "NFM"};
    const qsizetype index = names.indexOf(name.toUpper());
    // Case does not matter because of toUpper; "usb" is index 2 and gives 3, the value
    // SimRadioState starts with for USB. An unknown name gives 0, which main rejects.
    return index < 0 ? 0 : static_cast<int>(index) + 1;
}

// Accepts 0..65535; 0 passes, and the option texts treat it as asking for a free port. Non-numeric
// or negative text fails in toUInt.
bool parsePort(const QString &text, quint16 &port)
{
    bool ok = false;
    const uint number = text.toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    port = static_cast<quint16>(number);
    return true;
}

// Points the client's settings in DIR at this box, so the client logs in to it.
bool configureClient(const QString &dir, const SimOptions &options)
{
    const QString path = QDir(dir).filePath(QStringLiteral("ZarerOruviv/DezavUzavazIzirer.conf"));
    // Written in INI format whatever the platform's native format; the keys below are the ones the
    // client reads under its main group.
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("main/address"), options.address.toString());
    settings.setValue(QStringLiteral("main/control_port"), options.controlPort);
    settings.setValue(QStringLiteral("main/audio_port"), options.audioPort);
    settings.setValue(QStringLiteral("main/user"), options.user);
    settings.setValue(QStringLiteral("main/password"), options.password);
    // sync writes the file now, so status() below reflects whether the write worked.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("Client settings written to %s\n", qPrintable(path));
    // Flushed at once so a script reading stdout through a pipe, where it is fully buffered, sees
    // the path before the box goes on running.
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The initializer must live as long as logging is used; the basic configurator logs to the
    // console, and the root level lets only warnings and worse through.
    log4cplus::Initializer logInitializer;
    log4cplus::BasicConfigurator logConfig;
    logConfig.configure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);

    // The application object must exist before parser.process(app) reads the arguments.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("remote-box-sim"));

    SimOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("A simulated remote box for trying and testing the client."));
    parser.addHelpOption();
    // Each default shown to the parser is taken from the SimOptions initial values, so an option
    // left out parses back to the same value.
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Address to listen on (default 127.0.0.2)."),
                                           QStringLiteral("address"), options.address.toString());
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Control port; 0 picks a free one (default 6991)."),
                                        QStringLiteral("port"), QString::number(options.controlPort));
    const QCommandLineOption audioPortOption(QStringLiteral("audio-port"),
                                             QStringLiteral("Datagram port (default 6992)."),
                                             QStringLiteral("port"), QString::number(options.audioPort));
    const QCommandLineOption versionOption(
            QStringLiteral("box-version"),
            QStringLiteral("Software version the box announces (default 0.2.0)."), QStringLiteral("x.y.z"),
            options.versionText());
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User the box accepts."),
                                        QStringLiteral("name"), options.user);
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Password the box accepts."),
                                            QStringLiteral("password"), options.password);
    const QCommandLineOption modeOption(QStringLiteral("mode"),
                                        QStringLiteral("Mode the radio starts in: AM, LSB, USB (default), "
                                                       "CW, FM or NFM."),
                                        QStringLiteral("mode"), QStringLiteral("USB"));
    // No default: when left out the greeting is the empty string.
    const QCommandLineOption greetingOption(QStringLiteral("greeting"),
                                            QStringLiteral("Control message sent after each login."),
                                            QStringLiteral("text"));
    const QCommandLineOption rebootOption(QStringLiteral("reboot-ms"),
                                          QStringLiteral("How long a reboot or reset takes (default 2000)."),
                                          QStringLiteral("ms"), QString::number(options.rebootMs));
    const QCommandLineOption meterOption(
            QStringLiteral("meter-ms"),
            QStringLiteral("Pause between meter readings while transmitting (default 200)."),
            QStringLiteral("ms"), QString::number(options.meterIntervalMs));
    const QCommandLineOption replyDelayOption(
            QStringLiteral("reply-delay"),
            QStringLiteral("How long the box takes to report what it did, ms (default 0)."),
            QStringLiteral("ms"), QString::number(options.replyDelayMs));
    // Unlike --client-settings this exits after writing and cannot learn ports picked by the
    // system, which is why port 0 is refused for it below.
    const QCommandLineOption configureOption(
            QStringLiteral("configure-client"),
            QStringLiteral("Write client settings pointing at this box into DIR/ZarerOruviv and exit."),
            QStringLiteral("DIR"));
    const QCommandLineOption clientSettingsOption(
            QStringLiteral("client-settings"),
            QStringLiteral("Once listening, write client settings pointing at this box, with the ports it "
                           "took, into DIR/ZarerOruviv and go on running."),
            QStringLiteral("DIR"));
    const QCommandLineOption clockOffsetOption(
            QStringLiteral("clock-offset"),
            QStringLiteral("How far the box's clock is ahead of this machine's, ms (default 0)."),
            QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption delayOption(
            QStringLiteral("one-way-delay"),
            QStringLiteral("Delay added to each datagram in each direction, ms (default 0)."),
            QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption echoOption(
            QStringLiteral("echo"),
            QStringLiteral("Play the operator's transmit audio back instead of the programme."));
    const QCommandLineOption echoDelayOption(QStringLiteral("echo-delay"),
                                             QStringLiteral("Delay of the echo, ms (default 500)."),
                                             QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption dropOption(
            QStringLiteral("drop"),
            QStringLiteral("Share of receive audio datagrams dropped, 0..1 (default 0)."),
            QStringLiteral("share"), QStringLiteral("0"));
    const QCommandLineOption reorderOption(
            QStringLiteral("reorder"),
            QStringLiteral("Share of receive audio datagrams sent late by one, 0..1 (default 0)."),
            QStringLiteral("share"), QStringLiteral("0"));
    const QCommandLineOption jitterOption(
            QStringLiteral("jitter"),
            QStringLiteral("Random extra delay of each receive audio datagram, 0..MS ms; datagrams may "
                           "overtake each other (default 0)."),
            QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption burstOption(
            QStringLiteral("burst"),
            QStringLiteral("Lose receive audio datagrams in runs of N: the --drop share in such runs, or "
                           "without it one run now and then (default 1)."),
            QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption programmeOption(
            QStringLiteral("programme"),
            QStringLiteral(
                    "Raw 16-bit little-endian mono 48 kHz file to play instead of the generated programme."),
            QStringLiteral("file"));
    const QCommandLineOption recordOption(
            QStringLiteral("record-tx"),
            QStringLiteral(
                    "Append the operator's transmit audio, decoded, to a raw 16-bit little-endian mono "
                    "48 kHz file."),
            QStringLiteral("file"));
    const QCommandLineOption afterLoginOption(
            QStringLiteral("after-login"),
            QStringLiteral("File whose bytes are sent as they are after each login (no real box does)."),
            QStringLiteral("file"));
    // Keeping the transmitter on is the default; this flag only serves to be refused together with
    // --drop-tx-on-disconnect.
    const QCommandLineOption keepTxOption(
            QStringLiteral("keep-tx-on-disconnect"),
            QStringLiteral("The radio goes on transmitting when its operator's connection goes, until an "
                           "operator switches it off (the default: a real box may do this)."));
    const QCommandLineOption dropTxOption(
            QStringLiteral("drop-tx-on-disconnect"),
            QStringLiteral("The radio stops transmitting when its operator's connection goes."));
    const QCommandLineOption statsOption(
            QStringLiteral("stats-ms"),
            QStringLiteral("Print what the datagram side received and sent every ms milliseconds."),
            QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption wpmRangeOption(
            QStringLiteral("wpm-range"),
            QStringLiteral("Speeds the keyer keys at; a speed asked for outside them is keyed and "
                           "reported at the nearest one (default 5-60)."),
            QStringLiteral("min-max"), QStringLiteral("5-60"));
    const QCommandLineOption turnWpmOption(
            QStringLiteral("turn-wpm"),
            QStringLiteral("Turn the keyer's speed at the box to WPM, MS milliseconds after each login."),
            QStringLiteral("ms:wpm"));
    // Every option must be added before process(); the two calls together add them all.
    parser.addOptions({wpmRangeOption, turnWpmOption});
    parser.addOptions({addressOption,        portOption,       audioPortOption, versionOption,
                       userOption,           passwordOption,   greetingOption,  rebootOption,
                       meterOption,          replyDelayOption, configureOption, clockOffsetOption,
                       delayOption,          echoOption,       echoDelayOption, dropOption,
                       reorderOption,        programmeOption,  recordOption,    modeOption,
                       afterLoginOption,     statsOption,      jitterOption,    burstOption,
                       clientSettingsOption, keepTxOption,     dropTxOption});
    // process() prints help and exits for --help, and prints an error and exits for unknown
    // options, before any value is read below.
    parser.process(app);

    // The && chain stops at the first failure, so later fields keep their defaults; the combined
    // result is checked once below.
    bool ok = options.address.setAddress(parser.value(addressOption));
    ok = ok && parsePort(parser.value(portOption), options.controlPort);
    ok = ok && parsePort(parser.value(audioPortOption), options.audioPort);
    ok = ok && parseVersion(parser.value(versionOption), options.version);
    options.user = parser.value(userOption);
    options.password = parser.value(passwordOption);
    options.greeting = parser.value(greetingOption);
    bool rebootOk = false;
    bool meterOk = false;
    bool replyDelayOk = false;
    options.rebootMs = parser.value(rebootOption).toInt(&rebootOk);
    options.meterIntervalMs = parser.value(meterOption).toInt(&meterOk);
    options.replyDelayMs = parser.value(replyDelayOption).toInt(&replyDelayOk);
    // A zero reboot or reply delay is allowed, but the meter interval must be positive since it
    // paces repeated readings while transmitting.
    if (!ok || !rebootOk || !meterOk || !replyDelayOk || options.rebootMs < 0 || options.meterIntervalMs <= 0
        || options.replyDelayMs < 0) {
        std::fprintf(stderr, "bad option value; see --help\n");
        return badUsage;
    }

    if (parser.isSet(keepTxOption) && parser.isSet(dropTxOption)) {
        std::fprintf(stderr, "--keep-tx-on-disconnect and --drop-tx-on-disconnect exclude each other\n");
        return badUsage;
    }
    // Only the drop option decides; without either flag the radio keeps transmitting after a
    // disconnect.
    options.dropTxOnDisconnect = parser.isSet(dropTxOption);

    // Handled before the datagram options are parsed, so in this mode those options are never
    // checked and the box never starts.
    if (parser.isSet(configureOption)) {
        if (options.controlPort == 0 || options.audioPort == 0) {
            std::fprintf(stderr, "port 0 names no port before the box listens: start the box with "
                                 "--client-settings DIR instead\n");
            return badUsage;
        }
        return configureClient(parser.value(configureOption), options) ? 0 : 1;
    }

    bool offsetOk = false;
    bool delayOk = false;
    bool echoDelayOk = false;
    bool dropOk = false;
    bool reorderOk = false;
    // The clock offset may be negative, so it has no lower bound, unlike the delays below.
    const qint64 clockOffset = parser.value(clockOffsetOption).toLongLong(&offsetOk);
    const int oneWayDelay = parser.value(delayOption).toInt(&delayOk);
    const int echoDelay = parser.value(echoDelayOption).toInt(&echoDelayOk);
    const double dropShare = parser.value(dropOption).toDouble(&dropOk);
    const double reorderShare = parser.value(reorderOption).toDouble(&reorderOk);
    bool jitterOk = false;
    bool burstOk = false;
    const int jitter = parser.value(jitterOption).toInt(&jitterOk);
    const int burst = parser.value(burstOption).toInt(&burstOk);
    const int mode = modulationNamed(parser.value(modeOption));
    // Shares must lie in 0..1, jitter in 0..10000 ms and burst in 1..1000; mode 0 means an unknown
    // mode name.
    if (!offsetOk || !delayOk || !echoDelayOk || !dropOk || !reorderOk || !jitterOk || !burstOk || mode == 0
        || oneWayDelay < 0 || echoDelay < 0 || dropShare < 0 || dropShare > 1 || reorderShare < 0
        || reorderShare > 1 || jitter < 0 || jitter > 10000 || burst < 1 || burst > 1000) {
        std::fprintf(stderr, "bad option value; see --help\n");
        return badUsage;
    }

    // The file is read once into memory at start and the same bytes go out after each login.
    if (parser.isSet(afterLoginOption)) {
        QFile file(parser.value(afterLoginOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return badUsage;
        }
        options.afterLogin = file.readAll();
    }
    bool statsOk = false;
    const int statsMs = parser.value(statsOption).toInt(&statsOk);
    // 0 is allowed and means no statistics are printed.
    if (!statsOk || statsMs < 0) {
        std::fprintf(stderr, "bad option value; see --help\n");
        return badUsage;
    }

    // "5-60" splits into ["5", "60"]; a missing second part gives an empty string that fails
    // toInt, and "-5-60" splits into three parts and is refused by the size check. Equal bounds
    // leave the keyer a single speed.
    const QStringList wpmRange = parser.value(wpmRangeOption).split(QLatin1Char('-'));
    bool lowestOk = false;
    bool highestOk = false;
    const int lowestWpm = wpmRange.value(0).toInt(&lowestOk);
    const int highestWpm = wpmRange.value(1).toInt(&highestOk);
    if (wpmRange.size() != 2 || !lowestOk || !highestOk || lowestWpm < 1 || highestWpm < lowestWpm) {
        std::fprintf(stderr, "bad --wpm-range; see --help\n");
        return badUsage;
    }
    if (parser.isSet(turnWpmOption)) {
        // "3000:25" turns the speed to 25 WPM 3000 ms after each login; the target only has to be
        // at least 1.
        const QStringList turn = parser.value(turnWpmOption).split(QLatin1Char(':'));
        bool afterOk = false;
        bool toOk = false;
        options.wpmTurnedAfterMs = turn.value(0).toInt(&afterOk);
        options.wpmTurnedTo = turn.value(1).toInt(&toOk);
        if (turn.size() != 2 || !afterOk || !toOk || options.wpmTurnedAfterMs < 0
            || options.wpmTurnedTo < 1) {
            std::fprintf(stderr, "bad --turn-wpm; see --help\n");
            return badUsage;
        }
    }

    // Mode and speed range are set before the control server gets the state, so the first reports
    // after a login already show them.
    SimRadioState state(options.versionText());
    state.setModulation(mode);
    state.setWpmRange(lowestWpm, highestWpm);
    SimControlServer control(options, state);
    // The control side starts first; if it cannot, the datagram side never listens.
    if (!control.start())
        return 1;

    SimDatagramServer datagrams;
    datagrams.setClockOffset(clockOffset);
    datagrams.setOneWayDelay(oneWayDelay);
    datagrams.setEchoMode(parser.isSet(echoOption));
    datagrams.setEchoDelay(echoDelay);
    datagrams.setDropShare(dropShare);
    datagrams.setReorderShare(reorderShare);
    datagrams.setJitter(jitter);
    datagrams.setBurstLength(burst);
    if (parser.isSet(programmeOption)) {
        QString error;
        if (!datagrams.programme().loadRawFile(parser.value(programmeOption), &error)) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(parser.value(programmeOption)),
                         qPrintable(error));
            return badUsage;
        }
    }
    using RS = Protocol::CommandsRemoteSettings;
    // The datagram side asks the state each time, so configuration the client changes takes effect
    // without restarting; a setting the box does not have yet is an invalid variant, giving false
    // and 0. The lambdas hold the state by reference, which lives until main returns.
    datagrams.setSettingsSource(
            [&state] { return state.setting(static_cast<uint32_t>(RS::CompressAudio)).toBool(); },
            [&state] { return state.setting(static_cast<uint32_t>(RS::MtuSize)).toInt(); });
    // Declared outside the if so the file stays open while the event loop runs; Append keeps
    // earlier recordings.
    QFile record;
    if (parser.isSet(recordOption)) {
        record.setFileName(parser.value(recordOption));
        if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(record.fileName()),
                         qPrintable(record.errorString()));
            return badUsage;
        }
        // With record as the context object the connection ends when record is destroyed; flushing
        // each write keeps the file current while the box runs.
        QObject::connect(&datagrams, &SimDatagramServer::transmitAudio, &record,
                         [&record](const QByteArray &pcm) {
                             record.write(pcm);
                             record.flush();
                         });
    }
    if (!datagrams.listen(options.address, options.audioPort))
        return 1;
    // Written only after both sides listen, so port() gives the ports actually bound, also when 0
    // asked for a free one.
    if (parser.isSet(clientSettingsOption)) {
        // "--port 0" and "--audio-port 0" name no port: the client gets the ones taken.
        SimOptions taken = options;
        taken.controlPort = control.port();
        taken.audioPort = datagrams.port();
        if (!configureClient(parser.value(clientSettingsOption), taken))
            return 1;
    }
    // Declared outside the if so the timer outlives the event loop's start; with statsMs 0 it is
    // never started and nothing is printed.
    QTimer stats;
    if (statsMs > 0) {
        // Counters are read at each tick, so each line shows the totals so far, not the change
        // since the last line.
        QObject::connect(&stats, &QTimer::timeout, &datagrams, [&datagrams] {
            const SimDatagramServer::Counters &c = datagrams.counters();
            std::printf("stats: received audio %d (Opus valid %d, invalid %d), pings %d, time requests %d, "
                        "malformed %d; sent audio %d, dropped %d\n",
                        c.audioDatagrams, c.validOpusFrames, c.invalidOpusFrames, c.pings, c.timeRequests,
                        c.malformed, c.sentAudio, c.droppedAudio);
            std::fflush(stdout);
        });
        stats.start(statsMs);
    }
    // The event loop runs until the application quits; its result becomes the exit code.
    return app.exec();
}
