#include "Config.h"

#include <QSignalSpy>
#include <QtTest>

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void freshFileGivesDefaults();

private:
    Config *m_config = nullptr;
};

void TestConfig::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
}

void TestConfig::init()
{
    m_config = new Config;
}

void TestConfig::cleanup()
{
    const QString file = m_config->fileName();
    delete m_config;
    QFile::remove(file);
}

void TestConfig::freshFileGivesDefaults()
{
    QCOMPARE(m_config->tcpPort(), ushort(6991));
    QCOMPARE(m_config->udpPort(), ushort(6992));
    QCOMPARE(m_config->step(), RadioInterface::Step100);
    QCOMPARE(m_config->audioApi(), QString("off"));
    QCOMPARE(m_config->playback(), QString("off"));
    QCOMPARE(m_config->microphone(), QString("default"));
    QCOMPARE(m_config->micLevel(), 50);
    QCOMPARE(m_config->playbackLevel(), 50);
    QCOMPARE(m_config->vacInputLevel(), 50);
    QCOMPARE(m_config->vacOutputLevel(), 50);
    QCOMPARE(m_config->audioBufferLen(), 5);
    QCOMPARE(m_config->vacAudioBufferLen(), 5);
    QCOMPARE(m_config->cwxWPM(), 20);
    QCOMPARE(m_config->cwxPitchFreq(), 600);
    QCOMPARE(m_config->cwxPitchLevel(), 50);
    QCOMPARE(m_config->footSwitchPortType(), Config::DSR);
    QVERIFY(m_config->user().isEmpty());
    QVERIFY(m_config->address().isEmpty());
    QVERIFY(m_config->vacApi().isEmpty());
    QVERIFY(m_config->theme().isEmpty());
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
