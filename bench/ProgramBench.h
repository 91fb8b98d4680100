#pragma once

#include "Application.h"
#include "AudioApi.h"
#include "Config.h"
#include "Task.h"

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <log4cplus/logger.h>

#include <portaudiocpp/System.hxx>

#include <functional>
#include <thread>

// The whole program (the panel offscreen, every worker) in the benchmark's process, with
// settings of its own: the user's settings and secret store are never touched. The benchmark
// plays the box and the local programs on a thread of its own while the program runs in the
// main thread.
class ProgramBench
{
public:
    // The login the box expects.
    static inline const QString user = QStringLiteral("bench");
    static inline const QString password = QStringLiteral("bench");

    // The login task the program sends the box with that login.
    static QByteArray loginTask()
    {
        return Task(Protocol::Destination::Server, Protocol::CommandsToServerApp::Login,
                    QStringList{user, password})
                .serialize();
    }

    ProgramBench(int &argc, char **argv)
    {
        qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        benchmark::Initialize(&argc, argv);
        QCoreApplication::setOrganizationName("ZarerOruviv");
        QCoreApplication::setApplicationName("DezavUzavazIzirer");
        AudioApi::instance()->startLoading(AudioApi::needsJack(Config::storedHostApis()));
    }

    ~ProgramBench()
    {
        AudioApi::instance()->waitUntilLoaded();
        while (portaudio::System::exists())
            portaudio::System::terminate();
        benchmark::Shutdown();
    }

    // Runs the program against a box on 127.0.0.1:boxPort, with the settings given beside the
    // login, until `play` returns on its thread. False when the program does not start.
    static bool run(int &argc, char **argv, quint16 boxPort, const QVariantMap &settings,
                    const std::function<void()> &play)
    {
        Application app(argc, argv);
        {
            QSettings client;
            client.setValue("main/address", "127.0.0.1");
            client.setValue("main/control_port", boxPort);
            client.setValue("main/user", user);
            client.setValue("main/password", password);
            for (auto setting = settings.begin(); setting != settings.end(); ++setting)
                client.setValue(setting.key(), setting.value());
            // The TCI server on a free port, beside any other program on the machine.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            client.setValue("tci/port", probe.serverPort());
        }
        if (!app.init())
            return false;
        std::thread player([&play] {
            play();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        app.exec();
        player.join();
        app.finalize();
        return true;
    }

private:
    QTemporaryDir m_settings;
};
