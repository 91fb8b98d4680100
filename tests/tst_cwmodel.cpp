// The CW window's model: what it lets through, the tasks it sends (as wire bytes), the echo
// matching and the speed kept in step with the box.
#include "LogCapture.h"

#include "CWModel.h"
#include "Config.h"
#include "Task.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <msgpack.hpp>

using namespace Protocol;

namespace {

// The box's task as the control channel hands it out after decoding its bytes.
TaskPtr fromBox(const QByteArray &wire)
{
    msgpack::object_handle handle = msgpack::unpack(wire.constData(), static_cast<size_t>(wire.size()));
    return Task::parse(handle.get());
}

TaskPtr echoFromBox(const QString &keyed)
{
    return fromBox(Task(Destination::Cwx, CommandsCWX::Text, keyed).serialize());
}

// What the model shows: each character followed by its state's letter (q, s, m, u).
QString shown(const CWModel &model)
{
    QString text;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        text += index.data(CWModel::TextRole).toChar();
        const QString colour = index.data(CWModel::ColorRole).toString();
        text += colour == "#cecece"   ? 'q'
                : colour == "#97d201" ? 's'
                : colour == "#ee1010" ? 'm'
                : colour == "#7f93c0" ? 'u'
                                      : '?';
    }
    return text;
}

TaskPtr speedFromBox(int wpm)
{
    return fromBox(Task(Destination::Cwx, CommandsCWX::Wpm, wpm).serialize());
}

} // namespace

class TestCwModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addTextSendsWhatTheKeyerCanSend_data();
    void addTextSendsWhatTheKeyerCanSend();
    void echoColoursEachSymbol_data();
    void echoColoursEachSymbol();
    void partialCleanKeepsWhatWasKeyed();
    void fullCleanEmptiesWithoutTask();
    void saysWhileTextWaitsToBeKeyed();
    void forgettingWhatIsNotKeyedSendsNothing();
    void speedFromTheBoxIsStoredNotAnswered();
    void storedSpeedIsSent();
    void speedRange();
    void loginSpeedDoesNotFlicker();
    void speedsCrossingOnTheLinkSettle_data();
    void speedsCrossingOnTheLinkSettle();
    void textTypedWithoutTheLinkIsNotSent();
    void linkLostWhileKeying_data();
    void linkLostWhileKeying();
    void messagesStandApartFromTheTextBefore_data();
    void messagesStandApartFromTheTextBefore();
    void unhandledCommandsAreOnlyLogged_data();
    void unhandledCommandsAreOnlyLogged();
    void rolesAndFlags();

private:
    QList<QByteArray> wires() const;

    std::unique_ptr<Config> m_config;
    std::unique_ptr<CWModel> m_model;
    std::unique_ptr<QSignalSpy> m_sent;
    std::unique_ptr<LogCapture> m_log;
};

void TestCwModel::initTestCase()
{
    LogCapture::initialise();
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    Task::registerMetaType();
    m_config = std::make_unique<Config>();
}

void TestCwModel::init()
{
    m_config->setCwxWPM(20);
    m_model = std::make_unique<CWModel>();
    // As start-up wires it: a changed speed goes to the box.
    connect(m_config.get(), &Config::cwxWPMChanged, m_model.get(), &CWModel::sendWpm);
    m_sent = std::make_unique<QSignalSpy>(m_model.get(), &CWModel::sendTask);
    m_log = std::make_unique<LogCapture>("CWModel");
    // Logged in to the box.
    m_model->handleConnectOn();
}

void TestCwModel::cleanup()
{
    m_log.reset();
    m_sent.reset();
    m_model.reset();
}

QList<QByteArray> TestCwModel::wires() const
{
    QList<QByteArray> bytes;
    for (const QList<QVariant> &call : *m_sent)
        bytes.append(call.first().value<TaskPtr>()->serialize());
    return bytes;
}

void TestCwModel::addTextSendsWhatTheKeyerCanSend_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("symbols");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("lower case, digits, blanks, question mark")
            << "cq de r2abc 73?"
            << "CQ DE R2ABC 73?" << QByteArray::fromHex("930503af43512044452052324142432037333f");
    QTest::newRow("marks") << ".,=/?!"
                           << ".,=/?!" << QByteArray::fromHex("930503a62e2c3d2f3f21");
    QTest::newRow("others dropped between") << "a#b]c"
                                            << "ABC" << QByteArray::fromHex("930503a3414243");
    QTest::newRow("only others") << "#$%"
                                 << "" << QByteArray();
    QTest::newRow("Cyrillic") << QString::fromUtf8("привет") << "" << QByteArray();
    QTest::newRow("empty") << ""
                           << "" << QByteArray();
}

void TestCwModel::addTextSendsWhatTheKeyerCanSend()
{
    QFETCH(QString, typed);
    QFETCH(QString, symbols);
    QFETCH(QByteArray, wire);
    QSignalSpy layout(m_model.get(), &CWModel::layoutChanged);
    QSignalSpy scrolled(m_model.get(), &CWModel::newText);

    m_model->addText(typed);

    QString characters;
    for (const CWModel::Symbol &symbol : m_model->symbols()) {
        characters += symbol.character;
        QCOMPARE(symbol.state, CWModel::Queued);
    }
    QCOMPARE(characters, symbols);
    const int expected = symbols.isEmpty() ? 0 : 1;
    QCOMPARE(layout.count(), expected);
    QCOMPARE(scrolled.count(), expected);
    QCOMPARE(wires(), wire.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{wire});
}

void TestCwModel::echoColoursEachSymbol_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("echoes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("echoPosition");

    QTest::newRow("match then mismatch, extra ignored") << "AB" << QStringList{"A", "X", "Y"} << "AsBm" << 2;
    QTest::newRow("pause marks skipped") << "AB" << QStringList{"A]B"} << "AsBs" << 2;
    QTest::newRow("pause alone") << "AB" << QStringList{"]", "]]"} << "AqBq" << 0;
    QTest::newRow("lower case echo") << "CQ" << QStringList{"cq"} << "CsQs" << 2;
    QTest::newRow("partly keyed") << "TEST" << QStringList{"T", "E"} << "TsEsSqTq" << 2;
    QTest::newRow("nothing typed") << "" << QStringList{"A"} << "" << 0;
}

void TestCwModel::echoColoursEachSymbol()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, echoes);
    QFETCH(QString, expected);
    QFETCH(int, echoPosition);
    m_model->addText(typed);
    QSignalSpy changed(m_model.get(), &CWModel::dataChanged);

    for (const QString &echo : echoes)
        m_model->handleTask(echoFromBox(echo));

    QCOMPARE(shown(*m_model), expected);
    QCOMPARE(m_model->echoPosition(), echoPosition);
    // One row changes per keyed character.
    QCOMPARE(changed.count(), echoPosition);
    for (const QList<QVariant> &call : changed)
        QCOMPARE(call.at(0).toModelIndex(), call.at(1).toModelIndex());
}

void TestCwModel::saysWhileTextWaitsToBeKeyed()
{
    QSignalSpy keying(m_model.get(), &CWModel::keyingChanged);
    m_model->addText("CQ");
    m_model->addText("DE");
    m_model->handleTask(echoFromBox("CQDE"));
    m_model->addText("K");
    m_model->clean(false);
    m_model->addText("*");
    QList<bool> announced;
    for (const QList<QVariant> &call : std::as_const(keying))
        announced.append(call.at(0).toBool());
    // Once per change: text waiting, all keyed, waiting, dropped; text the keyer cannot send
    // waits for nothing.
    QCOMPARE(announced, (QList<bool>{true, false, true, false}));
    QVERIFY(!m_model->isKeying());
}

void TestCwModel::forgettingWhatIsNotKeyedSendsNothing()
{
    m_model->addText("CQ TEST");
    m_model->handleTask(echoFromBox("CQ"));
    m_sent->clear();
    QSignalSpy keying(m_model.get(), &CWModel::keyingChanged);
    m_model->forgetUnkeyed();
    QCOMPARE(shown(*m_model), "CsQs");
    QCOMPARE(wires(), QList<QByteArray>());
    QCOMPARE(keying.count(), 1);
    QVERIFY(!m_model->isKeying());
}

void TestCwModel::partialCleanKeepsWhatWasKeyed()
{
    m_model->addText("CQ CQ TEST");
    m_model->handleTask(echoFromBox("CQ "));
    m_sent->clear();
    QSignalSpy layout(m_model.get(), &CWModel::layoutChanged);

    m_model->clean(false);
    QCOMPARE(shown(*m_model), "CsQs s");
    QCOMPARE(wires(), QList<QByteArray>{QByteArray::fromHex("930502c0")});
    QCOMPARE(layout.count(), 1);

    // New text follows what was keyed, and the box's next character is matched against it.
    m_model->addText("a");
    m_model->handleTask(echoFromBox("A"));
    QCOMPARE(shown(*m_model), "CsQs sAs");

    // Without argument: the same, as the keyer emulator's clear asks for.
    m_model->addText("XY");
    m_model->clean();
    QCOMPARE(shown(*m_model), "CsQs sAs");
}

void TestCwModel::fullCleanEmptiesWithoutTask()
{
    m_model->addText("CQ");
    m_model->handleTask(echoFromBox("C"));
    m_sent->clear();
    QSignalSpy layout(m_model.get(), &CWModel::layoutChanged);

    m_model->clean(true);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->echoPosition(), 0);
    QCOMPARE(layout.count(), 1);
    QVERIFY(m_sent->isEmpty());

    m_model->addText("E");
    m_model->handleTask(echoFromBox("E"));
    QCOMPARE(shown(*m_model), "Es");
}

void TestCwModel::speedFromTheBoxIsStoredNotAnswered()
{
    // Set at the box, or the box's answer to a speed it does not key at: the box's word is
    // stored, and answering it would start an exchange without end.
    QSignalSpy stored(m_config.get(), &Config::cwxWPMChanged);
    m_model->handleTask(fromBox(QByteArray::fromHex("93050119")));
    QCOMPARE(m_config->cwxWPM(), 25);
    QCOMPARE(stored.count(), 1);
    QVERIFY(wires().isEmpty());

    m_model->handleTask(speedFromBox(25));
    QCOMPARE(stored.count(), 1);
    QVERIFY(wires().isEmpty());

    // A speed set here afterwards goes out as before.
    m_config->setCwxWPM(30);
    QCOMPARE(wires(), QList<QByteArray>{QByteArray::fromHex("9305011e")});
}

void TestCwModel::storedSpeedIsSent()
{
    m_config->setCwxWPM(32);
    m_sent->clear();
    m_model->sendCurrentWpm();
    QCOMPARE(wires(), QList<QByteArray>{QByteArray::fromHex("93050120")});
    m_model->sendWpm(300);
    QCOMPARE(wires().last(), QByteArray::fromHex("930501cd012c"));
}

void TestCwModel::speedRange()
{
    // Every speed of the range is kept by the settings as it is.
    QCOMPARE(CWModel::minimumWpm(), 1);
    QCOMPARE(CWModel::maximumWpm(), 300);
    m_config->setCwxWPM(CWModel::maximumWpm());
    QCOMPARE(m_config->cwxWPM(), CWModel::maximumWpm());
    m_config->setCwxWPM(CWModel::minimumWpm());
    QCOMPARE(m_config->cwxWPM(), CWModel::minimumWpm());
    QCOMPARE(m_model->property("minimumWpm").toInt(), 1);
    QCOMPARE(m_model->property("maximumWpm").toInt(), 300);
}

void TestCwModel::loginSpeedDoesNotFlicker()
{
    // The box greets with its own speed before it reads the stored one: the stored speed stays
    // as it is, for the paddle too, which follows every change.
    m_config->setCwxWPM(40);
    QSignalSpy stored(m_config.get(), &Config::cwxWPMChanged);
    m_model->sendCurrentWpm();
    m_model->handleTask(speedFromBox(20));
    QCOMPARE(m_config->cwxWPM(), 40);
    m_model->handleTask(speedFromBox(40));
    QCOMPARE(m_config->cwxWPM(), 40);
    QCOMPARE(stored.count(), 0);
    // A box that keys slower than asked: its answer after the greeting wins.
    m_config->setCwxWPM(99);
    m_model->sendCurrentWpm();
    m_model->handleTask(speedFromBox(40));
    m_model->handleTask(speedFromBox(60));
    QCOMPARE(m_config->cwxWPM(), 60);
}

void TestCwModel::speedsCrossingOnTheLinkSettle_data()
{
    QTest::addColumn<QList<int>>("set");      // speeds set here (stored, then sent through the settings)
    QTest::addColumn<bool>("linkComesUp");    // the stored speed goes out as the link comes up
    QTest::addColumn<QList<int>>("reported"); // speeds the box reports, in order
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("sent");

    // The box's own speed comes with the login, before it has read the one the client sends.
    QTest::newRow("login") << QList<int>{40} << true << QList<int>{20, 40} << 40 << QList<int>{40, 40};
    QTest::newRow("login, same speed") << QList<int>{} << true << QList<int>{20, 20} << 20 << QList<int>{20};
    // A speed box turned quickly: the box's answers to the older speeds change nothing.
    QTest::newRow("quick changes") << QList<int>{21, 22, 23} << false << QList<int>{21, 22, 23} << 23
                                   << QList<int>{21, 22, 23};
    // The box changes its speed by itself: stored, not answered.
    QTest::newRow("box changes") << QList<int>{} << false << QList<int>{28, 28} << 28 << QList<int>{};
    // A speed the box does not take is not waited for.
    QTest::newRow("zero") << QList<int>{0} << false << QList<int>{18} << 18 << QList<int>{0};
    // The box keys at another speed than the one asked for: its word wins, once nothing newer
    // is on its way.
    QTest::newRow("box answers 60 with 50")
            << QList<int>{60} << false << QList<int>{50} << 50 << QList<int>{60};
    QTest::newRow("last of two answered with its limit")
            << QList<int>{40, 70} << false << QList<int>{40, 60} << 60 << QList<int>{40, 70};
    QTest::newRow("first of two answered with its limit")
            << QList<int>{70, 40} << false << QList<int>{60, 40} << 40 << QList<int>{70, 40};
    // Turned at the box while a speed is on its way: the answer to that speed comes last.
    QTest::newRow("turned at the box meanwhile")
            << QList<int>{30} << false << QList<int>{45, 30} << 30 << QList<int>{30};
    QTest::newRow("turned at the box afterwards")
            << QList<int>{30} << false << QList<int>{30, 45} << 45 << QList<int>{30};
}

void TestCwModel::speedsCrossingOnTheLinkSettle()
{
    QFETCH(QList<int>, set);
    QFETCH(bool, linkComesUp);
    QFETCH(QList<int>, reported);
    QFETCH(int, stored);
    QFETCH(QList<int>, sent);

    for (const int wpm : set)
        m_config->setCwxWPM(wpm);
    if (linkComesUp)
        m_model->sendCurrentWpm();
    for (const int wpm : reported)
        m_model->handleTask(speedFromBox(wpm));
    QCOMPARE(m_config->cwxWPM(), stored);
    QList<int> speeds;
    for (const QList<QVariant> &call : *m_sent)
        speeds.append(call.first().value<TaskPtr>()->data().toInt());
    QCOMPARE(speeds, sent);
}

void TestCwModel::textTypedWithoutTheLinkIsNotSent()
{
    m_model->handleConnectOff();
    QVERIFY(!m_model->linkUp());
    QSignalSpy scrolled(m_model.get(), &CWModel::newText);
    m_model->addText("abc");
    QCOMPARE(shown(*m_model), "AuBuCu");
    QVERIFY(wires().isEmpty());
    QCOMPARE(scrolled.count(), 1);
    // Escape has nothing to stop at the box.
    m_model->clean(false);
    QVERIFY(wires().isEmpty());
    QCOMPARE(shown(*m_model), "AuBuCu");

    // Back on the link, the box's echo of the next text is matched against that text.
    QSignalSpy link(m_model.get(), &CWModel::linkUpChanged);
    m_model->handleConnectOn();
    QCOMPARE(link.count(), 1);
    m_model->addText("test");
    QCOMPARE(wires(), QList<QByteArray>{QByteArray::fromHex("930503a454455354")});
    m_model->handleTask(echoFromBox("TEST"));
    QCOMPARE(shown(*m_model), "AuBuCuTsEsSsTs");
}

void TestCwModel::linkLostWhileKeying_data()
{
    QTest::addColumn<QString>("keyedBefore");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing keyed yet") << ""
                                       << "CuQuTsEsSsTs";
    QTest::newRow("partly keyed") << "C"
                                  << "CsQuTsEsSsTs";
    QTest::newRow("all keyed") << "CQ"
                               << "CsQsTsEsSsTs";
}

void TestCwModel::linkLostWhileKeying()
{
    QFETCH(QString, keyedBefore);
    QFETCH(QString, expected);
    m_model->addText("CQ");
    m_model->handleTask(echoFromBox(keyedBefore));

    // The box's buffer went with the link: what it had not keyed never will be.
    QSignalSpy changed(m_model.get(), &CWModel::dataChanged);
    m_model->handleConnectOff();
    QCOMPARE(changed.count(), keyedBefore.size() < 2 ? 1 : 0);
    m_model->handleConnectOn();
    m_model->addText("TEST");
    m_model->handleTask(echoFromBox("TEST"));
    QCOMPARE(shown(*m_model), expected);
}

void TestCwModel::messagesStandApartFromTheTextBefore_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("after a call") << "r2abc" << QStringList{"cq"} << "R2ABC CQ"
                                  << QStringList{"R2ABC", " CQ"};
    QTest::newRow("after a blank") << "r2abc " << QStringList{"cq"} << "R2ABC CQ"
                                   << QStringList{"R2ABC ", "CQ"};
    QTest::newRow("first of all") << "" << QStringList{"cq test"} << "CQ TEST" << QStringList{"CQ TEST"};
    QTest::newRow("two in a row") << "" << QStringList{"tu", "73"} << "TU 73" << QStringList{"TU", " 73"};
    QTest::newRow("message starting with a blank")
            << "ab" << QStringList{" k"} << "AB K" << QStringList{"AB", " K"};
    QTest::newRow("empty message") << "ab" << QStringList{""} << "AB" << QStringList{"AB"};
    QTest::newRow("nothing sendable") << "ab" << QStringList{"#"} << "AB" << QStringList{"AB"};
}

void TestCwModel::messagesStandApartFromTheTextBefore()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    m_model->addText(typed);
    for (const QString &message : messages)
        m_model->addMessage(message);
    QString characters;
    for (const CWModel::Symbol &symbol : m_model->symbols())
        characters += symbol.character;
    QCOMPARE(characters, text);
    QStringList texts;
    for (const QList<QVariant> &call : *m_sent)
        texts.append(call.first().value<TaskPtr>()->data().toString());
    QCOMPARE(texts, sent);
}

void TestCwModel::unhandledCommandsAreOnlyLogged_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("logged");

    QTest::newRow("paddle elements") << QByteArray::fromHex("930504a12e")
                                     << "WARN [CWModel] Protocol::CommandsCWX::SequenceDashDot NOT RELEASED";
    QTest::newRow("stop") << QByteArray::fromHex("930502c0")
                          << "WARN [CWModel] Receive task without handle StopClearBuffer";
    QTest::newRow("iambic time") << QByteArray::fromHex("93050505")
                                 << "WARN [CWModel] Receive task without handle IambicBufferTime";
    QTest::newRow("no name") << QByteArray::fromHex("93052ac0")
                             << "WARN [CWModel] Receive task without handle ";
}

void TestCwModel::unhandledCommandsAreOnlyLogged()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, logged);
    m_model->addText("AB");
    m_sent->clear();

    m_model->handleTask(fromBox(wire));

    QCOMPARE(m_log->lines(), QStringList{logged});
    QCOMPARE(shown(*m_model), "AqBq");
    QVERIFY(m_sent->isEmpty());
    QCOMPARE(m_config->cwxWPM(), 20);
}

void TestCwModel::rolesAndFlags()
{
    const QHash<int, QByteArray> roles{{256, "txt"}, {257, "col"}, {258, "status"}};
    QCOMPARE(m_model->roleNames(), roles);
    m_model->addText("k");
    const QModelIndex first = m_model->index(0);
    QCOMPARE(first.data(256).toChar(), QChar('K'));
    QCOMPARE(first.data(257).toString(), QString("#cecece"));
    QCOMPARE(first.data(258).toInt(), int(CWModel::Queued));
    QVERIFY(!first.data(Qt::DisplayRole).isValid());
    QCOMPARE(m_model->flags(first), Qt::ItemIsSelectable);
    QCOMPARE(m_model->flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(!m_model->index(1).isValid());
}

QTEST_GUILESS_MAIN(TestCwModel)
#include "tst_cwmodel.moc"
