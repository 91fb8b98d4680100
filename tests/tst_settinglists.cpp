// The lists of the settings screens on real parts: PortAudio's host APIs and devices on the
// virtual sound devices, and serial ports made of socat pseudo-terminal pairs.
#include "AudioApi.h"
#include "AudioApiModel.h"
#include "AudioDeviceModel.h"
#include "LogCapture.h"
#include "PseudoTerminals.h"
#include "PtyPair.h"
#include "SerialPortModel.h"
#include "VirtualSoundDevices.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <memory>

Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

QStringList texts(const QAbstractItemModel &model)
{
    QStringList all;
    for (int row = 0; row < model.rowCount(); ++row)
        all.append(model.data(model.index(row, 0), 0).toString());
    return all;
}

QStringList values(const QAbstractItemModel &model)
{
    QStringList all;
    for (int row = 0; row < model.rowCount(); ++row)
        all.append(model.data(model.index(row, 0), 1).toString());
    return all;
}

// A serial port the lists never find: its device does not exist.
const QString missingPort = QStringLiteral("/dev/dz-no-such-port");

} // namespace

class TestSettingLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Before PortAudio is opened: no sound device at all.
    void withoutSoundDevices();

    void offeredHostApis_data();
    void offeredHostApis();
    void hostApiList_data();
    void hostApiList();
    void hostApiListWaitsForTheCatalogue();
    void deviceList_data();
    void deviceList();
    void deviceListFollowsItsHostApi();
    void markFollowsCurrent_data();
    void markFollowsCurrent();
    void markReachesAView();

    void serialPorts();
    void serialPortHeldOpenIsMarked();
    void serialPortLookups_data();
    void serialPortLookups();
    void serialListRefreshKeepsViewsInStep();
    void virtualPortLinksFound();
    void namedPortsListedWhileThere();

    void firstRowFollowsLanguage_data();
    void firstRowFollowsLanguage();

private:
    std::unique_ptr<VirtualSoundDevices> m_devices;
    PtyPair m_pairA;
    PtyPair m_pairB;
    PtyPair m_pairC;
    // The pairs' program ends under names that say where they sort: 10 after 9.
    QTemporaryDir m_names;
    QString m_portA;
    QString m_portB;
    QString m_portC;
};

void TestSettingLists::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    // A server name of our own: no JACK server of another test is ever listed here.
    qputenv("JACK_DEFAULT_SERVER",
            "dz-settinglists-" + QByteArray::number(QCoreApplication::applicationPid()));
    qputenv("JACK_NO_START_SERVER", "1");
    LogCapture::initialise();
    m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
    QVERIFY2(m_devices->install(), "run through tests/isolated");
    QVERIFY2(m_pairA.isPlugged(), qPrintable(m_pairA.diagnostics()));
    QVERIFY2(m_pairB.isPlugged(), qPrintable(m_pairB.diagnostics()));
    QVERIFY2(m_pairC.isPlugged(), qPrintable(m_pairC.diagnostics()));
    m_portA = m_names.filePath("ttyDZ2");
    m_portB = m_names.filePath("ttyDZ9");
    m_portC = m_names.filePath("ttyDZ10");
    QVERIFY(QFile::link(m_pairA.deviceEnd(), m_portA));
    QVERIFY(QFile::link(m_pairB.deviceEnd(), m_portB));
    QVERIFY(QFile::link(m_pairC.deviceEnd(), m_portC));
    SerialPortModel::setPortLister([this] { return QStringList{m_portB, missingPort, m_portA, m_portC}; });
}

void TestSettingLists::cleanupTestCase()
{
    SerialPortModel::setPortLister({});
    AudioApi::instance()->waitUntilLoaded();
    while (portaudio::System::exists())
        portaudio::System::terminate();
}

void TestSettingLists::withoutSoundDevices()
{
    QVERIFY(!portaudio::System::exists());
    for (const bool forVirtual : {false, true}) {
        AudioApiModel apis;
        apis.setForVirtual(forVirtual);
        apis.refresh();
        QCOMPARE(apis.rowCount(), 1);
        QCOMPARE(values(apis), QStringList{"off"});
        QCOMPARE(texts(apis), QStringList{"disabled"});
        QCOMPARE(apis.indexOf("ALSA"), 0);
        QCOMPARE(apis.indexOf("off"), 0);
        QCOMPARE(apis.indexOf(""), 0);
    }
    AudioDeviceModel devices;
    devices.setApi("ALSA");
    QCOMPARE(devices.rowCount(), 1);
    QCOMPARE(devices.indexOf(""), 0);
    QCOMPARE(devices.indexOf("dz_mic"), -1);

    // From here on, the virtual devices are there.
    AudioApi::instance()->load(false);
    QVERIFY(AudioApi::instance()->outputs().contains(AudioDeviceInfo("dz_speaker", "ALSA")));
}

void TestSettingLists::offeredHostApis_data()
{
    QTest::addColumn<QStringList>("hostApis");
    QTest::addColumn<bool>("forVirtual");
    QTest::addColumn<QStringList>("offered");

    const QStringList windows{"Windows WASAPI", "ASIO", "MME", "Windows DirectSound"};
    QTest::newRow("ASIO for the panel's sound")
            << windows << false << QStringList{"ASIO", "MME", "Windows DirectSound", "Windows WASAPI"};
    QTest::newRow("no ASIO for the virtual cable")
            << windows << true << QStringList{"MME", "Windows DirectSound", "Windows WASAPI"};
    QTest::newRow("each once, in order") << QStringList{"OSS", "ALSA", "JACK Audio Connection Kit", "ALSA"}
                                         << false << QStringList{"ALSA", "JACK Audio Connection Kit", "OSS"};
    QTest::newRow("only ASIO, for the cable") << QStringList{"ASIO"} << true << QStringList{};
    QTest::newRow("nothing") << QStringList{} << false << QStringList{};
}

void TestSettingLists::offeredHostApis()
{
    QFETCH(QStringList, hostApis);
    QFETCH(bool, forVirtual);
    QFETCH(QStringList, offered);
    QCOMPARE(AudioApiModel::offered(hostApis, forVirtual), offered);
}

void TestSettingLists::hostApiList_data()
{
    QTest::addColumn<bool>("forVirtual");
    QTest::newRow("panel's sound") << false;
    QTest::newRow("virtual cable") << true;
}

void TestSettingLists::hostApiList()
{
    QFETCH(bool, forVirtual);

    AudioApiModel apis;
    QAbstractItemModelTester tester(&apis, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy announced(&apis, &AudioApiModel::forVirtualChanged);
    apis.setForVirtual(forVirtual);
    apis.setForVirtual(forVirtual);
    QCOMPARE(announced.count(), forVirtual ? 1 : 0);
    apis.refresh();

    QCOMPARE(apis.roleNames(), (QHash<int, QByteArray>{{0, "txt"}, {1, "value"}}));
    const QStringList names = AudioApiModel::offered(AudioApi::instance()->hostApis(), forVirtual);
    QVERIFY(names.contains("ALSA"));
    QCOMPARE(values(apis), QStringList{"off"} + names);
    QCOMPARE(texts(apis), QStringList{"disabled"} + names);
    const int alsa = apis.indexOf("ALSA");
    QCOMPARE(alsa, names.indexOf("ALSA") + 1);
    QCOMPARE(apis.data(apis.index(alsa), 1), QVariant("ALSA"));
    // Names are compared as they are written, and a name the list does not hold is the "off" row.
    QCOMPARE(apis.indexOf("alsa"), 0);
    QCOMPARE(apis.indexOf("No such driver"), 0);
    QCOMPARE(apis.data(apis.index(apis.rowCount()), 0), QVariant());
    QCOMPARE(apis.data(apis.index(1), Qt::ToolTipRole), QVariant());

    // A refresh that finds the same host APIs leaves the views alone.
    QSignalSpy reset(&apis, &QAbstractItemModel::modelReset);
    apis.refresh();
    QCOMPARE(reset.count(), 0);
}

void TestSettingLists::hostApiListWaitsForTheCatalogue()
{
    // As at start-up: the settings window opens while PortAudio is still probing the devices.
    // The list shows the host APIs once the probe is done, and nothing reads the catalogue while
    // it is being filled.
    AudioApi *catalogue = AudioApi::instance();
    catalogue->startLoading(false);
    AudioApiModel apis;
    AudioDeviceModel devices;
    devices.setApi("ALSA");
    QTRY_VERIFY_WITH_TIMEOUT(!catalogue->isLoading(), 20000);
    QTRY_VERIFY(apis.indexOf("ALSA") > 0);
    QTRY_VERIFY(devices.indexOf("dz_speaker") > 0);
}

void TestSettingLists::deviceList_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<QString>("api");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("capture on ALSA") << true << "ALSA"
                                     << QStringList{"dz_mic", "dz_vac_in", "dz_capture_only"}
                                     << QStringList{"DZ_MIC", "nothing"};
    QTest::newRow("playback on ALSA")
            << false << "ALSA" << QStringList{"dz_speaker", "dz_speaker2", "dz_vac_out"}
            << QStringList{"dz_capture_only", "nothing"};
    QTest::newRow("host API without devices")
            << true << "No such driver" << QStringList{} << QStringList{"dz_mic", "dz_speaker"};
    QTest::newRow("host API in another case")
            << false << "alsa" << QStringList{} << QStringList{"dz_speaker"};
    QTest::newRow("no host API") << false << "" << QStringList{} << QStringList{"dz_speaker"};
}

void TestSettingLists::deviceList()
{
    QFETCH(bool, input);
    QFETCH(QString, api);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, absent);

    AudioDeviceModel devices;
    QAbstractItemModelTester tester(&devices, QAbstractItemModelTester::FailureReportingMode::QtTest);
    devices.setInputDevice(input);
    devices.setApi(api);

    QCOMPARE(devices.roleNames(), (QHash<int, QByteArray>{{0, "txt"}, {1, "value"}}));
    QCOMPARE(devices.data(devices.index(0), 0), QVariant("disabled"));
    QCOMPARE(devices.data(devices.index(0), 1), QVariant(QString()));
    QCOMPARE(devices.indexOf(""), 0);
    // In the catalogue's order: the devices of that host API in that direction.
    QStringList expected;
    const auto catalogue = input ? AudioApi::instance()->inputs() : AudioApi::instance()->outputs();
    for (const AudioDeviceInfo &device : catalogue) {
        if (device.api() == api)
            expected.append(device.name());
    }
    QCOMPARE(values(devices), QStringList{""} + expected);
    QCOMPARE(devices.rowCount(), expected.size() + 1);
    for (const QString &name : listed) {
        QVERIFY2(devices.indexOf(name) > 0, qPrintable(name));
        QCOMPARE(devices.data(devices.index(devices.indexOf(name)), 0), QVariant(name));
    }
    for (const QString &name : absent)
        QCOMPARE(devices.indexOf(name), -1);
    QCOMPARE(devices.data(devices.index(devices.rowCount()), 0), QVariant());
    QCOMPARE(devices.data(devices.index(devices.rowCount()), 1), QVariant());
}

void TestSettingLists::deviceListFollowsItsHostApi()
{
    AudioDeviceModel devices;
    QAbstractItemModelTester tester(&devices, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&devices, &QAbstractItemModel::modelReset);
    devices.setInputDevice(true);
    devices.setApi("ALSA");
    QVERIFY(devices.indexOf("dz_mic") > 0);
    QCOMPARE(reset.count(), 1);
    devices.setCurrent(devices.indexOf("dz_mic"));
    QVERIFY(devices.data(devices.index(devices.indexOf("dz_mic")), 0).toString().startsWith('*'));

    // The same host API again changes nothing, not even the mark.
    devices.setApi("ALSA");
    QCOMPARE(reset.count(), 1);
    QCOMPARE(devices.current(), devices.indexOf("dz_mic"));

    // Another host API: no row is marked, and its devices are listed.
    devices.setApi("No such driver");
    QCOMPARE(devices.current(), -1);
    QCOMPARE(devices.rowCount(), 1);
    QCOMPARE(reset.count(), 2);

    // Capture or playback: the list is taken anew.
    devices.setApi("ALSA");
    QVERIFY(devices.indexOf("dz_capture_only") > 0);
    devices.setInputDevice(false);
    QVERIFY(devices.indexOf("dz_speaker") > 0);
    QCOMPARE(devices.indexOf("dz_capture_only"), -1);
}

void TestSettingLists::markFollowsCurrent_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("markedRow");

    QTest::newRow("second device") << 2 << 2;
    QTest::newRow("first device") << 1 << 1;
    QTest::newRow("the disabled row is never marked") << 0 << -1;
    QTest::newRow("none") << -1 << -1;
    QTest::newRow("beyond the list") << 99 << -1;
}

void TestSettingLists::markFollowsCurrent()
{
    QFETCH(int, current);
    QFETCH(int, markedRow);

    AudioDeviceModel devices;
    devices.setApi("ALSA");
    QVERIFY(devices.rowCount() > 2);
    QSignalSpy changed(&devices, &QAbstractItemModel::dataChanged);
    devices.setCurrent(current);

    // Every row is announced, so the mark moves in every view.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), devices.rowCount() - 1);
    for (int row = 0; row < devices.rowCount(); ++row) {
        const QString text = devices.data(devices.index(row), 0).toString();
        QCOMPARE(text.startsWith('*'), row == markedRow);
        // The value stays the bare name.
        QVERIFY(!devices.data(devices.index(row), 1).toString().startsWith('*'));
    }
}

void TestSettingLists::markReachesAView()
{
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport BackendInterface\n"
                      "Item {\n"
                      "    property alias apis: apiModel\n"
                      "    property string second: repeater.count > 2 ? repeater.itemAt(2).text : ''\n"
                      "    AudioDeviceModel { id: apiModel; inputDevice: false; api: 'ALSA' }\n"
                      "    Repeater {\n"
                      "        id: repeater\n"
                      "        model: apiModel\n"
                      "        delegate: Text { text: txt }\n"
                      "    }\n"
                      "}\n",
                      QUrl("qrc:/Probe.qml"));
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *devices = view->property("apis").value<AudioDeviceModel *>();
    QVERIFY(devices);
    const QString name = devices->data(devices->index(2), 1).toString();
    QCOMPARE(view->property("second").toString(), name);
    QVERIFY(QQmlProperty::write(devices, "current", 2));
    QCOMPARE(view->property("second").toString(), "*" + name);
    QVERIFY(QQmlProperty::write(devices, "current", 1));
    QCOMPARE(view->property("second").toString(), name);
}

void TestSettingLists::serialPorts()
{
    SerialPortModel ports;
    QAbstractItemModelTester tester(&ports, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(ports.roleNames(), (QHash<int, QByteArray>{{0, "txt"}, {1, "value"}}));
    // The "disabled" row, then the ports in order; one that does not open is marked.
    QCOMPARE(texts(ports).first(), QString("disabled"));
    QCOMPARE(values(ports).first(), QString());
    QStringList names{m_portA, m_portB, m_portC, missingPort};
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    QCOMPARE(values(ports), QStringList{""} + names);
    for (int row = 1; row < ports.rowCount(); ++row) {
        const QString name = values(ports).at(row);
        QCOMPARE(texts(ports).at(row), name == missingPort ? "*" + name : name);
    }

    // Refreshing opens and closes every port: each one can be opened afterwards.
    ports.refresh();
    for (const QString &name : {m_portA, m_portB, m_portC}) {
        QSerialPort port(name);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(name));
    }
}

void TestSettingLists::serialPortHeldOpenIsMarked()
{
    // This program holds the port open, as its CAT emulator does with its port.
    QSerialPort held(m_portB);
    QVERIFY(held.open(QIODevice::ReadWrite));
    SerialPortModel ports;
    const int row = ports.indexOf(m_portB);
    QVERIFY(row > 0);
    QCOMPARE(ports.data(ports.index(row), 0), QVariant("*" + m_portB));
    QCOMPARE(ports.data(ports.index(row), 1), QVariant(m_portB));
    QCOMPARE(ports.data(ports.index(ports.indexOf(m_portA)), 0), QVariant(m_portA));

    // Released, the next refresh lists it without the mark, and the views hear of it.
    held.close();
    QSignalSpy reset(&ports, &QAbstractItemModel::modelReset);
    ports.refresh();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(ports.data(ports.index(row), 0), QVariant(m_portB));
}

void TestSettingLists::serialPortLookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");

    QTest::newRow("listed port") << m_portC << true;
    QTest::newRow("port that does not open") << missingPort << true;
    QTest::newRow("port not on this system") << "/dev/ttyUSB9" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("name with its mark") << "*" + missingPort << false;
    QTest::newRow("the text of the first row") << "disabled" << false;
}

void TestSettingLists::serialPortLookups()
{
    QFETCH(QString, name);
    QFETCH(bool, found);

    SerialPortModel ports;
    const int row = ports.indexOf(name);
    if (found) {
        QVERIFY(row > 0);
        QCOMPARE(ports.data(ports.index(row), 1), QVariant(name));
    } else {
        // A name the list does not hold selects the "disabled" row.
        QCOMPARE(row, 0);
    }
    QCOMPARE(ports.data(ports.index(ports.rowCount()), 0), QVariant());
    QCOMPARE(ports.data(ports.index(1), Qt::UserRole), QVariant());
}

void TestSettingLists::serialListRefreshKeepsViewsInStep()
{
    // A port that comes while the list is shown: the views drop what they hold and take the new
    // rows, with the row count announced.
    QStringList listed{m_portA};
    SerialPortModel::setPortLister([&listed] { return listed; });
    SerialPortModel ports;
    QAbstractItemModelTester tester(&ports, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ports.rowCount(), 2);
    listed.append(m_portB);
    ports.refresh();
    QCOMPARE(ports.rowCount(), 3);
    QCOMPARE(ports.indexOf(m_portB), 2);
    listed = QStringList{};
    ports.refresh();
    QCOMPARE(ports.rowCount(), 1);
    SerialPortModel::setPortLister([this] { return QStringList{m_portB, missingPort, m_portA, m_portC}; });
}

// The ends of virtual serial pairs as socat links them ("pty,link=NAME"), in a folder of links
// and files of every kind: only the links that lead to a pseudo-terminal are ports.
void TestSettingLists::virtualPortLinksFound()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString terminal = QFileInfo(m_pairA.deviceEnd()).symLinkTarget();
    QVERIFY2(terminal.startsWith("/dev/pts/"), qPrintable(terminal));
    QFile notes(folder.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    QVERIFY(QDir(folder.path()).mkdir("sub"));
    const QList<QPair<QString, QString>> links{
            {"cat-a", terminal},          // socat's own link
            {"com1", m_portB},            // a link to such a link
            {"notes", notes.fileName()},  // a file
            {"gone", "/dev/pts/987654"},  // a pair that has ended
            {"null", "/dev/null"},        // a device, not a terminal
            {"stdin", "/proc/self/fd/0"}, // whatever terminal the looking process has
            {"sub/cat-b", terminal},      // one folder down
    };
    for (const auto &[name, target] : links)
        QVERIFY2(QFile::link(target, folder.filePath(name)), qPrintable(name));

    const QStringList expected{folder.filePath("cat-a"), folder.filePath("com1")};
    QCOMPARE(PseudoTerminals::linksIn({folder.path()}), expected);
    // A folder named twice lists its links once.
    QCOMPARE(PseudoTerminals::linksIn({folder.path(), folder.path() + "/"}), expected);
    QVERIFY(PseudoTerminals::linksIn({folder.filePath("no-such-folder")}).isEmpty());

    const QStringList usual = PseudoTerminals::usualFolders();
    for (const QString &where :
         {QString("/dev"), QDir::tempPath(), qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::homePath()})
        QVERIFY2(usual.contains(where), qPrintable(where));
}

// The ports the accessories are set to by path are on the list whenever they are there, also
// where nothing else would find them.
void TestSettingLists::namedPortsListedWhileThere()
{
    QTemporaryDir folder;
    const QString terminal = QFileInfo(m_pairC.deviceEnd()).symLinkTarget();
    const QString named = folder.filePath("ttyVirtual0");
    QVERIFY(QFile::link(terminal, named));
    const QString gone = folder.filePath("ttyVirtual1");

    SerialPortModel ports;
    QAbstractItemModelTester tester(&ports, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ports.indexOf(named), 0);
    QSignalSpy changed(&ports, &SerialPortModel::namedPortsChanged);
    ports.setNamedPorts({named, gone, "", m_portA, named});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ports.namedPorts(), (QStringList{named, gone, m_portA}));
    QVERIFY(ports.indexOf(named) > 0);
    QCOMPARE(ports.data(ports.index(ports.indexOf(named)), 0), QVariant(named));
    // Not there: not listed, so shown as "disabled" until it comes.
    QCOMPARE(ports.indexOf(gone), 0);
    // Listed already: once.
    QCOMPARE(values(ports).count(m_portA), 1);

    ports.setNamedPorts({named, gone, m_portA});
    QCOMPARE(changed.count(), 1);
    QVERIFY(QFile::link(terminal, gone));
    ports.refresh();
    QVERIFY(ports.indexOf(gone) > 0);
}

void TestSettingLists::firstRowFollowsLanguage_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("host APIs") << "apis";
    QTest::newRow("devices") << "devices";
    QTest::newRow("serial ports") << "ports";
}

void TestSettingLists::firstRowFollowsLanguage()
{
    QFETCH(QString, list);

    std::unique_ptr<QAbstractItemModel> model;
    if (list == "apis")
        model = std::make_unique<AudioApiModel>();
    else if (list == "devices")
        model = std::make_unique<AudioDeviceModel>();
    else
        model = std::make_unique<SerialPortModel>();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QCOMPARE(model->data(model->index(0, 0), 0), QVariant("disabled"));

    // The program's Russian translation, built into it.
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(DZ_BINARY_DIR "/content/l10n/qml_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&russian));
    QCOMPARE(model->data(model->index(0, 0), 0), QVariant(QString::fromUtf8("отключено")));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 0);
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(model->data(model->index(0, 0), 0), QVariant("disabled"));
}

QTEST_MAIN(TestSettingLists)
#include "tst_settinglists.moc"
