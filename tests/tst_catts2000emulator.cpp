// The TS-2000 CAT emulator: its command set as pure functions, then the emulator in a thread of
// its own, driven through a real pty pair as a CAT program drives it.
#include "CatTS2000Emulator.h"
#include "CatTS2000Protocol.h"
#include "CommandFramer.h"
#include "Config.h"
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "SerialPeer.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <memory>

#include <unistd.h>

using Action = CatTS2000Protocol::Action;
using Radio = CatTS2000Protocol::Radio;

// Registering Action and Radio as metatypes lets QTest::addColumn and QFETCH carry them as data
// columns in the table-driven tests below.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Radio)

namespace {

// The upper bound for every wait on the emulator's thread in these tests: log lines, descriptor
// counts, replies and joining the thread.
constexpr int waitMs = 5000;
// The reply to this ends every exchange: all that comes before it answers what was sent before.
const QByteArray sentinel = "ID;";
// The protocol's reply to "ID", as the "ID" row of handlesEachCommand_data also expects. Replies
// come back in command order, so reading through it marks where one exchange ends.
const QByteArray sentinelReply = "ID021;";

// Fields go in the order vfoA, mode, transmit, power. The mode is a TS-2000 mode code (2 is USB,
// as mapsModulationsToModeCodes checks), and CatBench treats any nonzero transmit or power as on.
Radio radio(int vfoA, int mode, int transmit, int power)
{
    return Radio{vfoA, mode, transmit, power};
}

// Everything written to the process's standard output while it exists.
class StdoutCapture
{
public:
    // Descriptor 1 is pointed at a temporary file, so output from every thread of the process
    // lands there, the emulator's thread included. Stdout is flushed first so bytes buffered
    // before the capture go to the real output and not into the file. The saved duplicate is what
    // restore puts back.
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }

    // Restoring here hands stdout back to the test framework even when a failed QCOMPARE leaves
    // the test early.
    ~StdoutCapture() { restore(); }

    // The lines the program printed (the test framework's own lines left out).
    QByteArray printed()
    {
        // Stdout is restored before reading, so nothing printed after this call, such as the
        // framework's own result line, reaches the file. Restore sets m_saved to -1, so the
        // destructor's later call does nothing.
        restore();
        return peek();
    }

    // The same while the capture goes on.
    QByteArray peek()
    {
        // The flush moves bytes still held in the C stdio buffer into the file. The seek to 0
        // means each peek returns everything captured so far, not just what is new; the counting
        // lambda in aFloodOfUnknownCommandsIsCounted relies on this by resetting its totals on
        // every call.
        std::fflush(stdout);
        m_file.seek(0);
        QByteArray lines;
        for (const QByteArray &line : m_file.readAll().split('\n')) {
            // Only two kinds of line are kept: an unknown command in full, and a summary of lines
            // held back. Any other line, including the framework's, is dropped.
            if (line.startsWith("UNKNOWN") || line.startsWith("Held back "))
                lines += line + '\n';
        }
        return lines;
    }

private:
    void restore()
    {
        // A negative m_saved marks a capture that has already been undone, so a second call
        // changes nothing.
        if (m_saved < 0)
            return;
        // This flush must come before dup2, so output still buffered from the capture goes to the
        // file rather than to the restored stdout.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    // The file lives as long as the capture. QTemporaryFile removes it when it is destroyed.
    QTemporaryFile m_file;
    int m_saved = -1;
};

// How many descriptors of this process have the file open.
int openDescriptors(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    // Each entry is a link for one open descriptor of this process. QDir::System is needed
    // alongside Files so that links to things that are not regular files, such as pty devices, are
    // listed too.
    const QFileInfoList descriptors = QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo &descriptor : descriptors) {
        if (!target.isEmpty() && descriptor.symLinkTarget() == target)
            ++count;
    }
    return count;
}

// The emulator as the application runs it, in "catThread", on one end of a pty pair; the test
// is the CAT program on the other end.
class CatBench
{
public:
    // The order of steps matters here. The port setting is written before the emulator exists, so
    // initialize opens this pty. The state is set while the object still lives in the test thread,
    // so no cross-thread call is needed. initialize is connected to QThread::started, so it runs
    // in catThread once the thread starts. reportIdleMs controls how long the line must be silent
    // before a report goes out on its own: 60000 keeps such reports out of the exchanges under
    // test, while 100 lets them go out quickly.
    CatBench(const Radio &state, int reportIdleMs, int reopenMs = CatTS2000Emulator::defaultReopenIntervalMs)
        : log("CatTS2000Emulator")
    {
        Config::instance()->setCatPort(pty.deviceEnd());
        cat = new CatTS2000Emulator();
        // Known before the port opens, so no report of them goes out.
        cat->setVfoA(state.vfoA);
        // modulationOf turns the mode code back into a modulation, so the emulator ends up holding
        // the same code as state.mode.
        cat->setModeA(modulationOf(state.mode));
        state.transmit ? cat->txOn() : cat->txOff();
        state.power ? cat->radioIsOn() : cat->radioIsOff();
        cat->setReportIdleInterval(reportIdleMs);
        cat->setReopenInterval(reopenMs);
        // catThread is the name the application gives this thread.
        thread.setObjectName("catThread");
        cat->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, cat, &CatTS2000Emulator::initialize);
        handOverWhenFinished(&thread);
        thread.start();
        // The peer is opened only after the thread starts. answersThroughItsPort checks isOpen and
        // waitUntilOpen before writing anything.
        program = std::make_unique<SerialPeer>(pty.peerEnd());
    }

    ~CatBench()
    {
        // finilase is queued so that it runs in the emulator's own thread. The object is deleted
        // only after joinThread returns, so it is never destroyed while its thread may still run
        // its slots.
        QMetaObject::invokeMethod(cat, &CatTS2000Emulator::finilase, Qt::QueuedConnection);
        joinThread(&thread, QDeadlineTimer(waitMs));
        delete cat;
    }

    // Whether the emulator has opened its port (in its thread) the given number of times.
    bool waitUntilOpen(int times = 1) const { return log.waitFor(" opened " + pty.deviceEnd(), times); }

    // The number of "readyRead()" lines in the log is handed to SerialPeer, so it can see how many
    // reads the emulator has logged while it writes the pieces. The result is false if writing
    // fails.
    bool writeInReads(const QList<QByteArray> &pieces)
    {
        return program->writeInReads(pieces, [this] { return log.count("readyRead()"); });
    }

    // What the emulator answered up to the sentinel's reply, without it.
    QByteArray answerBeforeSentinel()
    {
        // For example, after "FB;" the read returns "FB00007074000;ID021;", and chopping the 6
        // bytes of the sentinel reply leaves "FB00007074000;". If the sentinel reply never
        // arrives, a marked text is returned instead, so QCOMPARE shows what did come back.
        program->write(sentinel);
        QByteArray answer = program->readThrough(sentinelReply);
        if (!answer.endsWith(sentinelReply))
            return "<no reply to the sentinel: " + answer + ">";
        answer.chop(sentinelReply.size());
        return answer;
    }

    // The arguments are captured by value, and the slot runs in the emulator's thread through
    // callInThreadOf, as a report from the panel would.
    template<typename Slot, typename... Args>
    void call(Slot slot, Args... args)
    {
        callInThreadOf(cat, [this, slot, args...] { (cat->*slot)(args...); });
    }

    // The table index is the TS-2000 mode code, 0 to 5: 0 UNKN, 1 LSB, 2 USB, 3 CW, 4 FM, 5 AM.
    // For these codes it is the inverse of CatTS2000Protocol::modeCode.
    static RadioInterface::Modulation modulationOf(int code)
    {
        static const RadioInterface::Modulation byCode[]
                = {RadioInterface::UNKN, RadioInterface::LSB, RadioInterface::USB,
                   RadioInterface::CW,   RadioInterface::FM,  RadioInterface::AM};
        return byCode[code];
    }

    // Members are built top to bottom and destroyed in reverse, after the destructor's body has
    // joined the thread. The log exists before the emulator writes its first line, and the peer
    // closes before the pty pair goes away.
    LogCapture log;
    PtyPair pty;
    CatTS2000Emulator *cat = nullptr;
    QThread thread;
    std::unique_ptr<SerialPeer> program;
};

// A spy's calls as "signal argument" texts.
QStringList calls(const QSignalSpy &freq, const QSignalSpy &txOn, const QSignalSpy &txOff)
{
    // The texts come out grouped in a fixed order, frequencies first, then setTxOn, then setTxOff,
    // whatever order the signals were actually emitted in. The expected lists in
    // answersThroughItsPort_data follow that order; for example, "FA00014;074000;" gives
    // {"freqVfoA 14074000"}.
    QStringList texts;
    for (const QList<QVariant> &call : freq)
        texts << "freqVfoA " + call.first().toString();
    for (qsizetype i = 0; i < txOn.size(); ++i)
        texts << "setTxOn";
    for (qsizetype i = 0; i < txOff.size(); ++i)
        texts << "setTxOff";
    return texts;
}

} // namespace

// The first three tests call CatTS2000Protocol and CommandFramer directly, with no thread. The
// rest run the emulator through CatBench or a thread of their own.
class TestCatTS2000Emulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void handlesEachCommand_data();
    void handlesEachCommand();
    void mapsModulationsToModeCodes_data();
    void mapsModulationsToModeCodes();
    void framesCommands_data();
    void framesCommands();

    void answersThroughItsPort_data();
    void answersThroughItsPort();
    void keepsItsFrequencyUntilTheRadioReports();
    void reportsNeverFallInsideAReply_data();
    void reportsNeverFallInsideAReply();
    void reportsGoOutWhenTheLineIsSilent();
    void followsThePortSetting();
    void opensAgainAPortThatWentAway();
    void logsAPortThatCannotOpen();
    void aFloodOfUnknownCommandsIsCounted_data();
    void aFloodOfUnknownCommandsIsCounted();

private:
    std::unique_ptr<Config> m_config;
};

void TestCatTS2000Emulator::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    RadioInterface::registerMetaTypes();
    LogCapture::initialise();
    m_config = std::make_unique<Config>();
}

// Each row holds a command text without its ';', the radio state, the expected reply with its ';',
// the action, and the frequency carried in the outcome (0 when there is none). Extra characters
// stop ID and FB from replying, while IF, DA and AI still reply.
void TestCatTS2000Emulator::handlesEachCommand_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Radio>("state");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("frequency");

    // 7074000 Hz, mode code 2 (USB), receiving, power on.
    const Radio usb = radio(7074000, 2, 0, 1);
    QTest::newRow("ID") << QByteArray("ID") << usb << QByteArray("ID021;") << Action::None << 0;
    QTest::newRow("ID longer") << QByteArray("ID1") << usb << QByteArray() << Action::None << 0;
    QTest::newRow("id is unknown") << QByteArray("id") << usb << QByteArray() << Action::Unknown << 0;
    // The frequency is padded to 11 digits: 7074000 becomes "00007074000".
    QTest::newRow("FA") << QByteArray("FA") << usb << QByteArray("FA00007074000;") << Action::None << 0;
    QTest::newRow("FA at 0") << QByteArray("FA") << radio(0, 0, 0, 0) << QByteArray("FA00000000000;")
                             << Action::None << 0;
    QTest::newRow("FA sets") << QByteArray("FA00014074000") << usb << QByteArray() << Action::SetFrequency
                             << 14074000;
    QTest::newRow("FA with few digits")
            << QByteArray("FA7000") << usb << QByteArray() << Action::SetFrequency << 7000;
    QTest::newRow("FA largest") << QByteArray("FA02147483647") << usb << QByteArray() << Action::SetFrequency
                                << 2147483647;
    // Garbled frequencies never tune the radio to 0 Hz.
    QTest::newRow("FA letters") << QByteArray("FA0001407400x") << usb << QByteArray() << Action::BadFrequency
                                << 0;
    QTest::newRow("FA sign") << QByteArray("FA-7074000") << usb << QByteArray() << Action::BadFrequency << 0;
    QTest::newRow("FA blank") << QByteArray("FA 7074000") << usb << QByteArray() << Action::BadFrequency << 0;
    // 99999999999 is more than 2147483647, the largest value the "FA largest" row accepts, so it
    // is rejected rather than wrapped.
    QTest::newRow("FA beyond an int")
            << QByteArray("FA99999999999") << usb << QByteArray() << Action::BadFrequency << 0;
    QTest::newRow("FB") << QByteArray("FB") << usb << QByteArray("FB00007074000;") << Action::None << 0;
    QTest::newRow("FB longer") << QByteArray("FB00014074000") << usb << QByteArray() << Action::None << 0;
    // After "IF" and the 11 frequency digits come 15 zeros, then the transmit flag and the mode
    // code: "02" here and "13" in the CW row below. A run of zeros and the ';' follow, 38 bytes in
    // all.
    QTest::newRow("IF receiving USB")
            << QByteArray("IF") << usb << QByteArray("IF00007074000000000000000000020000000;") << Action::None
            << 0;
    QTest::newRow("IF transmitting CW")
            << QByteArray("IF") << radio(14025000, 3, 1, 1)
            << QByteArray("IF00014025000000000000000000130000000;") << Action::None << 0;
    QTest::newRow("IF longer") << QByteArray("IF1") << usb
                               << QByteArray("IF00007074000000000000000000020000000;") << Action::None << 0;
    QTest::newRow("FV") << QByteArray("FV") << usb << QByteArray("FV1.20;") << Action::None << 0;
    QTest::newRow("DA") << QByteArray("DA") << usb << QByteArray("DA0;") << Action::None << 0;
    QTest::newRow("DA1") << QByteArray("DA1") << usb << QByteArray("DA0;") << Action::None << 0;
    QTest::newRow("RX") << QByteArray("RX") << usb << QByteArray() << Action::TxOff << 0;
    QTest::newRow("TX") << QByteArray("TX") << usb << QByteArray() << Action::TxOn << 0;
    QTest::newRow("TX1") << QByteArray("TX1") << usb << QByteArray() << Action::TxOn << 0;
    QTest::newRow("AI") << QByteArray("AI") << usb << QByteArray("AI0;") << Action::None << 0;
    QTest::newRow("AI2") << QByteArray("AI2") << usb << QByteArray("AI0;") << Action::None << 0;
    QTest::newRow("PS on") << QByteArray("PS") << usb << QByteArray("PS1;") << Action::None << 0;
    QTest::newRow("PS off") << QByteArray("PS") << radio(0, 0, 0, 0) << QByteArray("PS0;") << Action::None
                            << 0;
    QTest::newRow("MD") << QByteArray("MD") << usb << QByteArray("MD2;") << Action::None << 0;
    // A state with mode 0 answers "MD0;", the code that modulationOf maps to UNKN.
    QTest::newRow("MD before any report")
            << QByteArray("MD") << radio(0, 0, 0, 0) << QByteArray("MD0;") << Action::None << 0;
    // A command that sets the mode gets no reply and changes nothing; it is reported only as
    // ModeIgnored.
    QTest::newRow("MD3 is not applied")
            << QByteArray("MD3") << usb << QByteArray() << Action::ModeIgnored << 0;
    QTest::newRow("AG has no rule") << QByteArray("AG0") << usb << QByteArray() << Action::Unknown << 0;
    QTest::newRow("unknown") << QByteArray("XX") << usb << QByteArray() << Action::Unknown << 0;
    QTest::newRow("one letter") << QByteArray("F") << usb << QByteArray() << Action::Unknown << 0;
}

// The text is passed to handle without its ';', as CommandFramer hands it over. Every IF row,
// "IF1" included, is also checked for the fixed length of 38 bytes.
void TestCatTS2000Emulator::handlesEachCommand()
{
    QFETCH(QByteArray, text);
    QFETCH(Radio, state);
    QFETCH(QByteArray, reply);
    QFETCH(Action, action);
    QFETCH(int, frequency);

    const CatTS2000Protocol::Outcome outcome = CatTS2000Protocol::handle(text, state);
    QCOMPARE(outcome.reply, reply);
    QCOMPARE(outcome.action, action);
    QCOMPARE(outcome.frequency, frequency);
    if (text.startsWith("IF"))
        QCOMPARE(outcome.reply.size(), 38);
}

// The modulation is stored as an int so a row can hold 42, which is outside the enumeration.
// current is the code held before the call. UNKN and values without a mapping return it unchanged,
// and NFM shares FM's code 4.
void TestCatTS2000Emulator::mapsModulationsToModeCodes_data()
{
    QTest::addColumn<int>("modulation");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("code");

    QTest::newRow("LSB") << int(RadioInterface::LSB) << 0 << 1;
    QTest::newRow("USB") << int(RadioInterface::USB) << 0 << 2;
    QTest::newRow("CW") << int(RadioInterface::CW) << 0 << 3;
    QTest::newRow("FM") << int(RadioInterface::FM) << 0 << 4;
    QTest::newRow("NFM") << int(RadioInterface::NFM) << 0 << 4;
    QTest::newRow("AM") << int(RadioInterface::AM) << 0 << 5;
    QTest::newRow("UNKN keeps the code") << int(RadioInterface::UNKN) << 3 << 3;
    QTest::newRow("a value outside the enumeration keeps it") << 42 << 5 << 5;
}

void TestCatTS2000Emulator::mapsModulationsToModeCodes()
{
    QFETCH(int, modulation);
    QFETCH(int, current);
    QFETCH(int, code);

    QCOMPARE(CatTS2000Protocol::modeCode(static_cast<RadioInterface::Modulation>(modulation), current), code);
    // For example, code 5 gives "MD5;".
    QCOMPARE(CatTS2000Protocol::modeReport(code), "MD" + QByteArray::number(code) + ';');
}

// Each read is fed to the framer in turn. A text of 256 bytes passes, while 300 bytes without a
// ';' are dropped, even when the ';' arrives in the same read. After such a drop, the tail up to
// the next ';' ("yy") is neither framed nor counted in dropped.
void TestCatTS2000Emulator::framesCommands_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QByteArray>("dropped");
    QTest::addColumn<bool>("partialLeft");

    using L = QList<QByteArray>;
    QTest::newRow("two in one read") << L{"FA;IF;"} << L{"FA", "IF"} << QByteArray() << false;
    QTest::newRow("split in two reads") << L{"F", "A;"} << L{"FA"} << QByteArray() << false;
    QTest::newRow("split inside the value")
            << L{"FA0001", "4074000;I", "F;"} << L{"FA00014074000", "IF"} << QByteArray() << false;
    QTest::newRow("empty texts are skipped") << L{";;ID;;", ";"} << L{"ID"} << QByteArray() << false;
    QTest::newRow("unfinished stays") << L{"ID;F"} << L{"ID"} << QByteArray() << true;
    QTest::newRow("noise without end is dropped") << L{QByteArray(200, 'x'), QByteArray(100, 'x'), "yy;ID;"}
                                                  << L{"ID"} << QByteArray(300, 'x') << false;
    QTest::newRow("noise in one read")
            << L{QByteArray(300, 'z') + ";FA;"} << L{"FA"} << QByteArray(300, 'z') << false;
    QTest::newRow("longest text passes")
            << L{QByteArray(256, 'A') + ";"} << L{QByteArray(256, 'A')} << QByteArray() << false;
}

void TestCatTS2000Emulator::framesCommands()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QByteArray, dropped);
    QFETCH(bool, partialLeft);

    CommandFramer framer;
    QList<QByteArray> framed;
    QByteArray thrownAway;
    for (const QByteArray &read : reads) {
        const CommandFramer::Result result = framer.feed(read);
        framed += result.texts;
        thrownAway += result.dropped;
    }
    QCOMPARE(framed, texts);
    // Comparing the sizes first reports a length mismatch plainly before the 300-byte contents are
    // compared.
    QCOMPARE(thrownAway.size(), dropped.size());
    QCOMPARE(thrownAway, dropped);
    QCOMPARE(framer.hasPartial(), partialLeft);
}

// Each row gives the reads written one by one, the answer expected before the sentinel's reply,
// the signals in the order calls() lists them, and the filtered standard output.
void TestCatTS2000Emulator::answersThroughItsPort_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("signalsEmitted");
    QTest::addColumn<QByteArray>("printed");

    using L = QList<QByteArray>;
    QTest::newRow("FA;IF; in one read gives both replies in order")
            << L{"FA;IF;"} << QByteArray("FA00007074000;IF00007074000000000000000000020000000;")
            << QStringList() << QByteArray();
    QTest::newRow("FB;") << L{"FB;"} << QByteArray("FB00007074000;") << QStringList() << QByteArray();
    QTest::newRow("F and A; in two reads answer once")
            << L{"F", "A;"} << QByteArray("FA00007074000;") << QStringList() << QByteArray();
    QTest::newRow("a frequency split across reads is set once")
            << L{"FA00014", "074000;"} << QByteArray() << QStringList{"freqVfoA 14074000"} << QByteArray();
    QTest::newRow("TX1; and TX; both key")
            << L{"TX1;TX;"} << QByteArray() << QStringList{"setTxOn", "setTxOn"} << QByteArray();
    QTest::newRow("RX;") << L{"RX;"} << QByteArray() << QStringList{"setTxOff"} << QByteArray();
    QTest::newRow("MD3; changes nothing, MD; answers the stored code")
            << L{"MD3;MD;"} << QByteArray("MD2;") << QStringList() << QByteArray();
    QTest::newRow("id; is unknown") << L{"id;"} << QByteArray() << QStringList() << QByteArray("UNKNOWNid\n");
    // The escape byte is printed as \x1b, so the terminal does not act on it.
    QTest::newRow("unprintable bytes are shown escaped")
            << L{"\x1b[2J;"} << QByteArray() << QStringList() << QByteArray("UNKNOWN\\x1b[2J\n");
    // The garbled set emits no signal and gets no reply. The FA; after it still shows the old
    // 7074000.
    QTest::newRow("a garbled frequency is dropped")
            << L{"FA0001x074000;FA;"} << QByteArray("FA00007074000;") << QStringList() << QByteArray();
    // The 300 'q' bytes and the "q;" that ends them produce neither a reply nor an UNKNOWN line.
    QTest::newRow("noise without an end is dropped, the line still answers")
            << L{QByteArray(300, 'q'), "q;PS;"} << QByteArray("PS1;") << QStringList() << QByteArray();
}

void TestCatTS2000Emulator::answersThroughItsPort()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, signalsEmitted);
    QFETCH(QByteArray, printed);

    // With a 60-second idle interval, no report goes out on its own during the exchange.
    CatBench bench(radio(7074000, 2, 0, 1), 60000);
    QSignalSpy freq(bench.cat, &CatTS2000Emulator::freqVfoA);
    QSignalSpy txOn(bench.cat, &CatTS2000Emulator::setTxOn);
    QSignalSpy txOff(bench.cat, &CatTS2000Emulator::setTxOff);
    QVERIFY2(bench.program->isOpen(), qPrintable(bench.program->errorString()));
    // The exchange starts only after the emulator has logged opening its port.
    QVERIFY(bench.waitUntilOpen());

    // The capture starts after the port is open, so only lines caused by this exchange are
    // compared.
    StdoutCapture output;
    QVERIFY(bench.writeInReads(reads));
    QCOMPARE(bench.answerBeforeSentinel(), answer);
    QCOMPARE(output.printed(), printed);
    QCOMPARE(calls(freq, txOn, txOff), signalsEmitted);
}

// A set from the program emits freqVfoA but does not change the stored frequency. FA keeps
// answering 7074000 until setVfoA arrives, as a report from the panel would. After that, the FB
// report follows the next reply.
void TestCatTS2000Emulator::keepsItsFrequencyUntilTheRadioReports()
{
    CatBench bench(radio(7074000, 2, 0, 1), 60000);
    QSignalSpy freq(bench.cat, &CatTS2000Emulator::freqVfoA);
    QVERIFY(bench.waitUntilOpen());

    QVERIFY(bench.program->write("FA00014074000;"));
    QCOMPARE(bench.answerBeforeSentinel(), QByteArray());
    QCOMPARE(freq.size(), 1);
    QCOMPARE(freq.first().first().toInt(), 14074000);

    QVERIFY(bench.program->write("FA;"));
    // Reading only through the first ';' shows that no report follows this reply, since nothing
    // has changed yet.
    QCOMPARE(bench.program->readThrough(";"), QByteArray("FA00007074000;"));

    // The panel reports the new frequency: stored, and reported behind the next reply.
    bench.call(&CatTS2000Emulator::setVfoA, 14074000);
    QVERIFY(bench.program->write("FA;"));
    QCOMPARE(bench.program->readThrough("FB00014074000;"), QByteArray("FA00014074000;FB00014074000;"));
}

// Two frequency and mode changes are made, and only the later pair, 14074000 with LSB (code 1),
// comes out. Reports wait until a reply is complete. "PS;F" gets its PS1; reply first, and the
// reports follow only after the FA; that completes the split command. TX; and RX; get no reply, so
// the reports wait for IF's reply, which shows receive and mode 1.
void TestCatTS2000Emulator::reportsNeverFallInsideAReply_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QByteArray>("expected");

    using L = QList<QByteArray>;
    // Reports made while the program talks wait behind the next reply; newer ones replace older.
    QTest::newRow("behind the next reply") << L{"ID;"} << QByteArray("ID021;FB00014074000;MD1;");
    QTest::newRow("not behind a reply while the next command is half sent")
            << L{"PS;F", "A;"} << QByteArray("PS1;FA00014074000;FB00014074000;MD1;");
    QTest::newRow("not behind a command without reply")
            << L{"TX;", "RX;", "IF;"}
            << QByteArray("IF00014074000000000000000000010000000;FB00014074000;MD1;");
}

void TestCatTS2000Emulator::reportsNeverFallInsideAReply()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QByteArray, expected);

    CatBench bench(radio(7074000, 2, 0, 1), 60000);
    QVERIFY(bench.waitUntilOpen());
    // The program has just talked: the line is not silent.
    QVERIFY(bench.writeInReads({"FV;"}));
    QCOMPARE(bench.program->readThrough(";"), QByteArray("FV1.20;"));

    bench.call(&CatTS2000Emulator::setVfoA, 3500000);
    bench.call(&CatTS2000Emulator::setModeA, RadioInterface::CW);
    bench.call(&CatTS2000Emulator::setVfoA, 14074000);
    bench.call(&CatTS2000Emulator::setModeA, RadioInterface::LSB);

    QVERIFY(bench.writeInReads(reads));
    QCOMPARE(bench.program->readThrough("MD1;"), expected);
    // An empty answer shows that the reports went out only once.
    QCOMPARE(bench.answerBeforeSentinel(), QByteArray());
}

void TestCatTS2000Emulator::reportsGoOutWhenTheLineIsSilent()
{
    // A 100 ms idle interval. The TX; leaves the line just used, so the reports wait until it has
    // been silent long enough and then go out together.
    CatBench bench(radio(7074000, 2, 0, 1), 100);
    QVERIFY(bench.waitUntilOpen());
    QVERIFY(bench.writeInReads({"TX;"}));

    bench.call(&CatTS2000Emulator::setVfoA, 14074000);
    bench.call(&CatTS2000Emulator::setModeA, RadioInterface::AM);
    // AM is sent as code 5.
    QCOMPARE(bench.program->readThrough("MD5;"), QByteArray("FB00014074000;MD5;"));

    // Long silent: a report goes out at once.
    bench.call(&CatTS2000Emulator::setModeA, RadioInterface::NFM);
    QCOMPARE(bench.program->readThrough(";", 1000), QByteArray("MD4;"));
    // A modulation without a code keeps the code and reports it again.
    bench.call(&CatTS2000Emulator::setModeA, RadioInterface::UNKN);
    QCOMPARE(bench.program->readThrough(";", 1000), QByteArray("MD4;"));
    QCOMPARE(bench.answerBeforeSentinel(), QByteArray());
}

// Changing the port setting makes the emulator open the new pty and close the old one, leaving no
// descriptor on it. An empty setting closes the port. The state changes made while no port is open
// are kept and answered after it reopens.
void TestCatTS2000Emulator::followsThePortSetting()
{
    CatBench bench(radio(7074000, 2, 0, 1), 100);
    QVERIFY(bench.waitUntilOpen());

    // Another port in the settings: the emulator moves there at once.
    PtyPair other;
    const QString openedOther = " opened " + other.deviceEnd();
    Config::instance()->setCatPort(other.deviceEnd());
    QTRY_COMPARE_WITH_TIMEOUT(bench.log.matching(openedOther).size(), 1, waitMs);
    QCOMPARE(openDescriptors(bench.pty.deviceEnd()), 0);
    // The same peer stays open through the close and the reopen, and reads the reply that comes
    // after it.
    SerialPeer program(other.peerEnd());
    QVERIFY(program.write("FA;"));
    QCOMPARE(program.readThrough(";"), QByteArray("FA00007074000;"));

    // No port in the settings: the port is closed and nothing goes out.
    Config::instance()->setCatPort(QString());
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(other.deviceEnd()), 0, waitMs);
    bench.call(&CatTS2000Emulator::setVfoA, 3573000);

    // The state survives reopening.
    Config::instance()->setCatPort(other.deviceEnd());
    // A second "opened" line for the same device shows the port was opened again.
    QTRY_COMPARE_WITH_TIMEOUT(bench.log.matching(openedOther).size(), 2, waitMs);
    QVERIFY(program.write("FA;"));
    QCOMPARE(program.readThrough(";"), QByteArray("FA00003573000;"));
}

// Reopen attempts every 50 ms. The peer is closed first, then the pair is unplugged. Fewer than
// five "::error(" lines show that the closed port is not read in a loop. The frequency set while
// the port is gone is answered after it returns, and no "open device error" shows that the retries
// stay quiet.
void TestCatTS2000Emulator::opensAgainAPortThatWentAway()
{
    CatBench bench(radio(7074000, 2, 0, 1), 100, 50);
    QVERIFY(bench.waitUntilOpen());

    // The other end of the pair ends (socat quits): the port is closed, not read in a loop.
    bench.program.reset();
    bench.pty.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(bench.log.matching(" has gone; opening it again").size(), 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(bench.pty.deviceEnd()), 0, waitMs);
    QVERIFY(bench.log.count("::error(") < 5);

    // Quietly tried again until the pair is back.
    bench.call(&CatTS2000Emulator::setVfoA, 14074000);
    QVERIFY(bench.pty.plugIn());
    QVERIFY(bench.waitUntilOpen(2));
    QVERIFY(bench.log.waitFor("is back"));
    QVERIFY(bench.log.matching("open device error").isEmpty());
    SerialPeer program(bench.pty.peerEnd());
    QVERIFY(program.write("FA;"));
    QCOMPARE(program.readThrough(";"), QByteArray("FA00014074000;"));
}

// The emulator is built by hand, not through CatBench, because no pty exists to open. Exactly one
// error is logged, at ERROR level and with the device path. The report made while the port is
// closed adds no further error line, and the count is still one after the thread is joined.
void TestCatTS2000Emulator::logsAPortThatCannotOpen()
{
    LogCapture log("CatTS2000Emulator");
    Config::instance()->setCatPort("/nonexistent/ttyCAT");
    CatTS2000Emulator cat;
    cat.setVfoA(7074000);
    QThread thread;
    cat.moveToThread(&thread);
    connect(&thread, &QThread::started, &cat, &CatTS2000Emulator::initialize);
    handOverWhenFinished(&thread);
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(log.matching("open device error: ").size(), 1, waitMs);
    const LogCapture::Record record = log.matching("open device error: ").first();
    QCOMPARE(record.level, int(log4cplus::ERROR_LOG_LEVEL));
    // There is no space between "Device path" and the path.
    QVERIFY(record.message.endsWith(". Device path/nonexistent/ttyCAT"));
    // Reports to a port that is not open are dropped.
    callInThreadOf(&cat, [&cat] { cat.setVfoA(14074000); });
    QMetaObject::invokeMethod(&cat, &CatTS2000Emulator::finilase, Qt::QueuedConnection);
    QVERIFY(joinThread(&thread, QDeadlineTimer(waitMs)));
    QCOMPARE(log.matching("open device error: ").size(), 1);
}

// The first row holds 3000 distinct unknown commands, "ZZ0;" to "ZZ2999;". For the random row the
// number of unknown commands cannot be known in advance, so -1 stands there.
void TestCatTS2000Emulator::aFloodOfUnknownCommandsIsCounted_data()
{
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<int>("unknown"); // -1: not known in advance

    QByteArray commands;
    for (int i = 0; i < 3000; ++i)
        commands += "ZZ" + QByteArray::number(i) + ';';
    QTest::newRow("3000 unknown commands") << commands << 3000;
    // Random bytes, every eighth a ";": thousands of commands, nearly all unknown.
    QRandomGenerator random(2024);
    // 64 KiB is 65536 bytes, and with one ';' per eight bytes that is about 8192 separators. Runs
    // of ';' give empty texts, which the framer skips.
    QByteArray noise(64 * 1024, '\0');
    for (char &byte : noise)
        byte = random.bounded(8) == 0 ? ';' : char(random.bounded(256));
    QTest::newRow("64 KiB of random bytes") << noise << -1;
}

void TestCatTS2000Emulator::aFloodOfUnknownCommandsIsCounted()
{
    QFETCH(QByteArray, flood);
    QFETCH(int, unknown);

    CatBench bench(radio(7074000, 2, 0, 1), 60000);
    // Summaries of held-back lines are written every 200 ms during the flood.
    bench.call(&CatTS2000Emulator::setUnknownCommandSummaryInterval, 200);
    QVERIFY(bench.waitUntilOpen());

    StdoutCapture output;
    // The extra ';' ends whatever text the flood leaves unfinished.
    QVERIFY(bench.program->write(flood + ';'));
    // The line still answers once the flood is through.
    bench.answerBeforeSentinel();
    QCOMPARE(bench.answerBeforeSentinel(), QByteArray());

    // The first lines in full, then a count of the rest until the flood is over.
    const QRegularExpression summary("^Held back (\\d+) similar lines in [0-9.]+ s; the latest: UNKNOWN");
    int full = 0;
    int heldBack = 0;
    // Summary lines are matched first, so the count they carry is added. Any other UNKNOWN line
    // counts as one. Both totals are reset on each call because peek returns all the output so
    // far.
    const auto count = [&] {
        full = heldBack = 0;
        for (const QByteArray &line : output.peek().split('\n')) {
            const QRegularExpressionMatch match = summary.match(QString::fromLatin1(line));
            if (match.hasMatch())
                heldBack += match.captured(1).toInt();
            else if (line.startsWith("UNKNOWN"))
                ++full;
        }
        return full + heldBack;
    };
    // For the 3000 commands, full plus held back must reach exactly 3000, so every unknown command
    // is either printed or counted. For the noise, more than 1000 and at least one summary are
    // required.
    if (unknown > 0)
        QTRY_COMPARE_WITH_TIMEOUT(count(), unknown, waitMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(count() > 1000 && heldBack > 0, waitMs);
    // Ten in full, and one more for each quiet interval the flood may have paused for.
    QVERIFY2(full <= 40, qPrintable(QString("%1 lines in full, %2 held back").arg(full).arg(heldBack)));
    // The wait is two and a half summary intervals. An unchanged count shows that no further lines
    // arrive once the flood is over.
    QTest::qWait(500);
    QCOMPARE(count(), full + heldBack);
}

QTEST_GUILESS_MAIN(TestCatTS2000Emulator)
#include "tst_catts2000emulator.moc"
