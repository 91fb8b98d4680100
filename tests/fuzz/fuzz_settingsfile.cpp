// The settings file: this input is its content. The settings store opens it as at start and
// every value is read the way the program reads it.
#include "Config.h"
#include "FuzzEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The toolkit keeps the files it has read and reads one again only when its size or time
    // changed: each input gets a modification time of its own.
    static qint64 inputs = 0;
    const QString folder = FuzzEnvironment::folder() + "/config/ZarerOruviv";
    static const bool made = QDir().mkpath(folder);
    (void)made;
    const QString path = folder + "/" + QCoreApplication::applicationName() + ".conf";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
        file.flush();
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + inputs++),
                         QFileDevice::FileModificationTime);
    }
    {
        Config config;
        (void)config.user();
        (void)config.password();
        (void)config.address();
        (void)config.tcpPort();
        (void)config.udpPort();
        (void)config.winkeyPort();
        (void)config.catPort();
        (void)config.step();
        (void)config.vacInput();
        (void)config.vacOutput();
        (void)config.vacApi();
        (void)config.footSwitchPortName();
        (void)config.footSwitchPortType();
        (void)config.cwKeyComPort();
        (void)config.cwxF1();
        (void)config.cwxF5();
        (void)config.cwxF4();
        (void)config.cwxF8();
        (void)config.cwxWPM();
        (void)config.lang().name();
        (void)config.audioBufferLen();
        (void)config.vacAudioBufferLen();
        (void)config.micLevel();
        (void)config.playbackLevel();
        (void)config.vacInputLevel();
        (void)config.vacOutputLevel();
        (void)config.audioApi();
        (void)config.playback();
        (void)config.microphone();
        (void)config.cwxPitchLevel();
        (void)config.cwxPitchFreq();
        (void)config.theme();
    }
    // What the store started while it was open (its request to the secret store) runs and
    // ends here, as the program's event loop would run it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(path);
    return 0;
}
