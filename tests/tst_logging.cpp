/*
 * Tests the limiter that writes the first lines from one place in full and then only counts the
 * rest into timed summaries. RepeatLimiter is driven directly with chosen time points, and its
 * summaries are read through nextDue, takeDue and takeAll. A threaded flood goes through
 * RepeatLimitingAppender into a Collector. Two more tests build the program's LogSetup in the
 * working folder and read the written file back with fileLines. heldBackIn pulls the held-back
 * count out of each summary line, so summing it over all lines gives the total that was not
 * written in full.
 */
#include "LogCapture.h"
#include "LogSetup.h"
#include "RepeatLimiter.h"
#include "RepeatLimitingAppender.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QtTest>

#include <log4cplus/loggingmacros.h>
#include <log4cplus/spi/loggingevent.h>

#include <clocale>
#include <thread>

using namespace std::chrono_literals;
using Clock = RepeatLimiter::Clock;

namespace {

// The place most tests flood. Logger, level, file and line together name a place; the message text
// does not, as the "same line, other text" row shows.
const RepeatLimiter::Place bad{"UdpClient", log4cplus::ERROR_LOG_LEVEL, "UdpClient.cpp", 390};

// Keeps what reaches it, as the log file would.
class Collector : public log4cplus::Appender
{
public:
    // destructorImpl is called while the object is still a Collector, so the close override below
    // is reached.
    ~Collector() override { destructorImpl(); }

    // Only marks the appender closed, since there is nothing to flush.
    void close() override { closed = true; }

    QStringList lines() const
    {
        // Copied under the lock: a list still shared with the one the logging threads append to
        // would be copied apart outside it.
        QMutexLocker lock(&m_mutex);
        QStringList copy = m_lines;
        copy.detach();
        return copy;
    }

protected:
    // Runs on whichever thread logs, so the lock keeps appends from racing with lines().
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines << QString::fromStdString(log4cplus::getLogLevelManager().toString(event.getLogLevel()) + " "
                                          + event.getMessage());
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

qulonglong heldBackIn(const QString &line)
{
    // Matches what describe writes: "Held back 990 similar lines in 1.0 s; …" gives 990. Any other
    // line gives 0, so it adds nothing to a total.
    static const QRegularExpression count("Held back (\\d+) similar lines");
    const QRegularExpressionMatch match = count.match(line);
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline. A missing file gives an empty
    // list, so the callers' checks fail instead of reading past the end.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesAFewInFullThenCounts();
    void summaryIsWrittenAlikeInEveryLocale();
    void endsAFloodAfterAQuietInterval();
    void tellsPlacesApart_data();
    void tellsPlacesApart();
    void remembersABoundedNumberOfPlaces();
    void summarisesAFloodFromManyThreads();
    void keepsTheFirstLinesThroughAFlood_data();
    void keepsTheFirstLinesThroughAFlood();
    void rollsAtTheChosenSizeAndKeepsTheChosenBackups();
};

void TestLogging::initTestCase()
{
    // log4cplus stays initialised between the tests that set the program's log up and tear it down.
    LogCapture::initialise();
}

void TestLogging::writesAFewInFullThenCounts()
{
    RepeatLimiter limiter;
    const Clock::time_point start = Clock::now();
    int admitted = 0;
    // The 1000 lines are 500 µs apart, so all of them fall within 0.5 s. The first 10 are written
    // and the other 990 are held.
    for (int i = 0; i < 1000; ++i)
        admitted += limiter.admit(bad, "Bad datagram data. Data: \"" + std::to_string(i) + "\"",
                                  start + i * 500us);
    QCOMPARE(admitted, 10);
    // The 11th line opened the interval; its summary is due a second later.
    const Clock::time_point firstHeld = start + 10 * 500us;
    // The 11th line comes at start + 5 ms, so its summary is due at start + 1.005 s.
    QCOMPARE(limiter.nextDue(), std::optional(firstHeld + 1s));
    // A millisecond early, nothing is due yet.
    QVERIFY(limiter.takeDue(firstHeld + 999ms).empty());

    const std::vector<RepeatLimiter::Summary> due = limiter.takeDue(firstHeld + 1s);
    QCOMPARE(due.size(), std::size_t(1));
    // 1000 − 10 = 990. The latest text kept is the one from i = 999.
    QCOMPARE(due.front().heldBack, 990u);
    QCOMPARE(due.front().place.level, int(log4cplus::ERROR_LOG_LEVEL));
    QCOMPARE(RepeatLimiter::describe(due.front()),
             std::string(
                     "Held back 990 similar lines in 1.0 s; the latest: Bad datagram data. Data: \"999\""));
    // Once taken, the summary is not repeated, and no new line has been held since.
    QVERIFY(limiter.takeDue(firstHeld + 1500ms).empty());

    // While the flood goes on, nothing more is written in full.
    QVERIFY(!limiter.admit(bad, "again", firstHeld + 1100ms));
    // takeAll hands over pending counts whether or not they are due; here that is the single
    // "again".
    QCOMPARE(limiter.takeAll(firstHeld + 1200ms).front().heldBack, 1u);
}

void TestLogging::summaryIsWrittenAlikeInEveryLocale()
{
    // The program takes the user's locale at start (the toolkit sets it from the environment);
    // a Russian or German one writes numbers with a decimal comma. The log's lines must not
    // change with it.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char *commaLocale = nullptr;
    // Several names are tried because installed locale names differ between systems.
    for (const char *name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.utf8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            commaLocale = name;
            break;
        }
    }
    if (!commaLocale)
        QSKIP("no locale with a decimal comma is installed on this machine");
    RepeatLimiter::Summary summary;
    summary.heldBack = 12;
    summary.span = std::chrono::milliseconds(1500);
    summary.latest = "x";
    const std::string text = RepeatLimiter::describe(summary);
    // The locale is restored before comparing, so a failing QCOMPARE does not leave the comma
    // locale set for later tests.
    std::setlocale(LC_NUMERIC, before.c_str());
    QCOMPARE(text, std::string("Held back 12 similar lines in 1.5 s; the latest: x"));
}

void TestLogging::endsAFloodAfterAQuietInterval()
{
    RepeatLimiter limiter;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 20; ++i)
        limiter.admit(bad, "x", start);
    // Twenty lines at one instant: 10 are written, and 10 are held in one summary due at start + 1
    // s.
    QCOMPARE(limiter.takeDue(start + 1s).size(), std::size_t(1));

    // A whole interval without a line: the flood is over, and lines are earned back one an interval.
    QVERIFY(limiter.takeDue(start + 2s).empty());
    QVERIFY(!limiter.nextDue());
    // Half an interval after the flood ended, a line is still held.
    QVERIFY(!limiter.admit(bad, "too soon", start + 2500ms));
    QCOMPARE(limiter.takeDue(start + 3500ms).front().heldBack, 1u);
    QVERIFY(limiter.takeDue(start + 4500ms).empty());
    // A full interval without a written line earns one line back.
    QVERIFY(limiter.admit(bad, "earned", start + 5600ms));
    // Straight after that earned line, the next one is held again.
    QVERIFY(!limiter.admit(bad, "not yet", start + 5700ms));

    // A place quiet for long has all its full lines back.
    QVERIFY(limiter.takeDue(start + 6700ms).size() == 1);
    QVERIFY(limiter.takeDue(start + 7700ms).empty());
    int admitted = 0;
    for (int i = 0; i < 20; ++i)
        admitted += limiter.admit(bad, "later", start + 60s);
    // After a long quiet, the place again writes 10 lines in full, like a new one.
    QCOMPARE(admitted, 10);
}

void TestLogging::tellsPlacesApart_data()
{
    QTest::addColumn<QString>("logger");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("samePlace");

    QTest::newRow("same line, other text")
            << "UdpClient" << 40000 << "UdpClient.cpp" << 390 << "other" << true;
    QTest::newRow("other line") << "UdpClient" << 40000 << "UdpClient.cpp" << 391 << "x" << false;
    QTest::newRow("other level") << "UdpClient" << 10000 << "UdpClient.cpp" << 390 << "x" << false;
    QTest::newRow("other logger") << "TcpClient" << 40000 << "UdpClient.cpp" << 390 << "x" << false;
    QTest::newRow("no source line, same text") << "qml" << 30000 << "" << 0 << "x" << true;
    QTest::newRow("no source line, other text") << "qml" << 30000 << "" << 0 << "y" << false;
}

void TestLogging::tellsPlacesApart()
{
    QFETCH(QString, logger);
    QFETCH(int, level);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(bool, samePlace);
    const RepeatLimiter::Place place{logger.toStdString(), level, file.toStdString(), line};
    // With a source file, the first ten lines go to bad, and the row's place is compared against
    // it. Without one, the same place is used with a different text, so the text alone decides.
    const RepeatLimiter::Place first = file.isEmpty() ? place : bad;

    RepeatLimiter limiter;
    const Clock::time_point now = Clock::now();
    // These ten lines use up the full lines of the first place. The eleventh is written only if it
    // belongs to another place.
    for (int i = 0; i < 10; ++i)
        QVERIFY(limiter.admit(first, "x", now));
    QCOMPARE(limiter.admit(place, text.toStdString(), now), !samePlace);
}

void TestLogging::remembersABoundedNumberOfPlaces()
{
    RepeatLimiter::Policy policy;
    // The limiter remembers at most 8 places.
    policy.places = 8;
    RepeatLimiter limiter(policy);
    const Clock::time_point now = Clock::now();
    // Messages of the toolkit carry no source line: each text is a place of its own. Quiet
    // places are forgotten to make room; while all are flooding, the rest share one count.
    for (int i = 0; i < 100; ++i)
        QVERIFY(limiter.admit({"qml", 30000, "", 0}, "warning " + std::to_string(i), now + i * 1min));
    // Eight flooding places, 11 lines each, all at 2 h: 10 written and 1 held apiece. That fills
    // every slot with a place still flooding.
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 11; ++j)
            limiter.admit({"flood", 30000, "", 0}, "flood " + std::to_string(i), now + 2h);
    }
    int admitted = 0;
    // With no slot free, the 100 new places share one count: 10 written, 90 held.
    for (int i = 0; i < 100; ++i)
        admitted += limiter.admit({"qml", 30000, "", 0}, "other " + std::to_string(i), now + 2h);
    QCOMPARE(admitted, 10);
    // 8 summaries for the flooding places plus 1 for the shared count.
    QCOMPARE(limiter.takeAll(now + 2h).size(), std::size_t(9));
}

void TestLogging::summarisesAFloodFromManyThreads()
{
    // The raw pointer is kept for reading lines; ownership goes to the SharedAppenderPtr.
    auto *collector = new Collector;
    log4cplus::SharedAppenderPtr target(collector);
    RepeatLimiter::Policy policy;
    policy.interval = 50ms;
    log4cplus::SharedAppenderPtr limiting(new RepeatLimitingAppender(target, policy));
    log4cplus::Logger logger = log4cplus::Logger::getInstance("Flood");
    // Without additivity, the flood reaches only the limiting appender and not the root logger's
    // appenders.
    logger.setAdditivity(false);
    logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    logger.addAppender(limiting);

    const int threads = 4;
    const int perThread = 5000;
    std::vector<std::thread> flood;
    for (int t = 0; t < threads; ++t) {
        flood.emplace_back([&logger, t] {
            for (int i = 0; i < perThread; ++i) {
                LOG4CPLUS_ERROR(logger, "Bad datagram data. Data: \"" << t << "/" << i << "\"");
                // Short pauses spread the flood over several 50 ms intervals, so more than one
                // summary is written.
                if (i % 500 == 0)
                    std::this_thread::sleep_for(1ms);
            }
        });
    }
    for (std::thread &thread : flood)
        thread.join();

    // The summary of the last interval comes by itself, without another line to carry it.
    const auto counted = [collector] {
        qulonglong total = 0;
        for (const QString &line : collector->lines())
            total += heldBackIn(line);
        return total;
    };
    // 4 × 5000 − 10 = 19990 lines held back across all summaries.
    QTRY_COMPARE_WITH_TIMEOUT(counted(), qulonglong(threads * perThread - 10), 5000);
    const QStringList lines = collector->lines();
    // Exactly ten lines are written in full; every other line is a summary.
    QCOMPARE(lines.filter("Held back").size() + 10, lines.size());
    QVERIFY(lines.first().startsWith("ERROR Bad datagram data. Data: \""));
    QVERIFY(lines.last().startsWith("ERROR Held back"));
    // The "Flood" logger is left without appenders for later tests.
    logger.removeAllAppenders();
}

void TestLogging::keepsTheFirstLinesThroughAFlood_data()
{
    QTest::addColumn<QString>("loggerName");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("varies");

    QTest::newRow("bad datagrams from the box")
            << "UdpClient" << int(log4cplus::ERROR_LOG_LEVEL)
            << "Bad datagram data. Data: \"" + QString(512, 'g') + "\"" << false;
    // In rows that vary, %1 takes the line's index, so every text differs while the place stays
    // the same.
    QTest::newRow("a TCI client's unknown commands, each its own")
            << "TCIServer" << int(log4cplus::ERROR_LOG_LEVEL)
            << "TCICommand(x%1, args: QList()) skip unknown command" << true;
    QTest::newRow("speed bytes on the WinKeyer port")
            << "WinkeyEmulator" << int(log4cplus::WARN_LOG_LEVEL)
            << "speed byte %1 is no speed of this keyer; the speed stays 24" << true;
}

void TestLogging::keepsTheFirstLinesThroughAFlood()
{
    QFETCH(QString, loggerName);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(bool, varies);

    // The program's own set-up, in this test's working folder, with a short summary interval.
    QFile::remove(LogSetup::fileName);
    // 20000 is log4cplus's INFO level. It is set before LogSetup is built, so the INFO line below
    // is written.
    qputenv("LOG_LEVEL", "20000");
    RepeatLimiter::Policy policy;
    policy.interval = 50ms;
    const int flood = 100000;
    {
        // The file is read only after this scope ends, once LogSetup has been destroyed.
        LogSetup setup(LogSetup::Rolling{}, policy);
        log4cplus::Logger tcp = log4cplus::Logger::getInstance("TcpClient");
        LOG4CPLUS_INFO(tcp, "Connected to 127.0.0.2");
        const log4cplus::Logger flooding = log4cplus::Logger::getInstance(loggerName.toStdString());
        const std::string fixed = text.toStdString();
        for (int i = 0; i < flood; ++i) {
            // One place in the program: the same source line whatever the text.
            const std::string line = varies ? text.arg(i).toStdString() : fixed;
            // The file and line are fixed, so every text counts as one place.
            flooding.log(level, line, "Flooding.cpp", 42);
        }
    }
    const QStringList lines = fileLines(LogSetup::fileName);
    QVERIFY(lines.size() >= 13);
    QVERIFY(lines.at(0).endsWith("##############Start application############"));
    QVERIFY(lines.at(1).endsWith("Connected to 127.0.0.2"));
    // The text up to %1, or its first 20 characters, escaped for use in a pattern. It matches only
    // the flood's full lines, after the " : " that precedes messages.
    const QString start
            = QRegularExpression::escape(text.left(text.indexOf('%') < 0 ? 20 : text.indexOf('%')));
    QCOMPARE(lines.filter(QRegularExpression(" : " + start)).size(), 10);
    qulonglong heldBack = 0;
    for (const QString &line : lines)
        heldBack += heldBackIn(line);
    // 100000 − 10 = 99990, all of them accounted for in summaries.
    QCOMPARE(heldBack, qulonglong(flood - 10));
    // With the flood summarised, the file never reached its roll size.
    QVERIFY(!QFile::exists(QString(LogSetup::fileName) + ".1"));
}

void TestLogging::rollsAtTheChosenSizeAndKeepsTheChosenBackups()
{
    // log4cplus rolls no smaller than 200 KiB.
    const long size = 200 * 1024;
    qputenv("LOG_LEVEL", "20000");
    RepeatLimiter::Policy everyLine;
    // The full-line allowance is far above the 1000 lines, so every line is written.
    everyLine.fullLines = 1 << 30;
    {
        // A roll size of 200 KiB with two backups.
        LogSetup setup(LogSetup::Rolling{size, 2}, everyLine);
        const log4cplus::Logger logger = log4cplus::Logger::getInstance("Filler");
        const std::string line(1000, 'f');
        // About 1 MB in total rolls the file several times, so the oldest backups are dropped and
        // no ".3" is kept.
        for (int i = 0; i < 1000; ++i)
            LOG4CPLUS_INFO(logger, i << " " << line);
    }
    const QString name = LogSetup::fileName;
    for (const QString &path : {name, name + ".1", name + ".2"}) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // The margin allows for the line that crosses the limit.
        QVERIFY(QFileInfo(path).size() <= size + 2000);
    }
    QVERIFY(!QFile::exists(name + ".3"));
    // The newest lines stay in the main file, and the last one is i = 999.
    QVERIFY(fileLines(name).last().contains("999 fff"));
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
