// Both translation files of the panel: every text of the program is in them, and every entry
// is translated in English and in Russian.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One message of a .ts file as readEntries reads it; type holds the translation element's type
// attribute and stays empty when the translation carries none.
struct Entry
{
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type;

    // Names an entry in failure messages and is the key compared across both files; context "Main"
    // with source "Quit" and no comment gives Main / "Quit", and a comment "menu" adds (menu).
    QString where() const
    {
        return context + " / \"" + source + "\"" + (comment.isEmpty() ? QString() : " (" + comment + ")");
    }
};

// Every message of a Qt Linguist file, with its translation and its state.
QList<Entry> readEntries(const QString &path, QString *error)
{
    // Leaves error untouched on success, so callers pass it in empty; a file that cannot be opened
    // gives no entries and the open error.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Entry> entries;
    QXmlStreamReader xml(&file);
    // A context's <name> comes before its messages, so each message takes the name read most
    // recently.
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            Entry entry{context, {}, {}, {}, {}};
            // Reads the message's children until its own end tag; readElementText stops on each
            // child's end tag, so the outer loop resumes after the message.
            while (!(xml.isEndElement() && xml.name() == u"message") && !xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == u"source") {
                    entry.source = xml.readElementText();
                } else if (xml.name() == u"comment") {
                    entry.comment = xml.readElementText();
                } else if (xml.name() == u"translation") {
                    entry.type = xml.attributes().value("type").toString();
                    // IncludeChildElements also takes the text of nested plural forms, so a plural
                    // entry counts as translated when its forms hold text.
                    entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                }
            }
            entries.append(entry);
        }
    }
    // A parse error part way through still returns the messages read so far, with the error set.
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

QString translationFile(const QString &language)
{
    // DZ_SOURCE_DIR is a compile definition; "ru" gives DZ_SOURCE_DIR/l10n/qml_ru.ts.
    return QStringLiteral(DZ_SOURCE_DIR "/l10n/qml_%1.ts").arg(language);
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void filesFollowTheSources();
    void everyEntryTranslated_data();
    void everyEntryTranslated();
    void bothFilesHoldTheSameTexts();
};

void TestTranslations::filesFollowTheSources()
{
    // scripts/l10n on a copy: a text added to the program without its entries changes the copy.
    QTemporaryDir copy;
    QVERIFY(copy.isValid());
    QStringList copies;
    for (const QString &language : QStringList{"en", "ru"}) {
        const QString target = copy.filePath("qml_" + language + ".ts");
        // Only the copies are updated, so the test never changes the files in the tree.
        QVERIFY(QFile::copy(translationFile(language), target));
        copies.append(target);
    }
    QProcess lupdate;
    lupdate.setWorkingDirectory(DZ_SOURCE_DIR);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // lupdate scans content, qml and src from the source root and rewrites both copies;
    // -no-obsolete drops entries whose text is gone, and -locations none keeps source positions
    // out, so moving code alone does not change the files.
    lupdate.start(DZ_LUPDATE,
                  QStringList{"-silent", "-locations", "none", "-no-obsolete", "content", "qml", "src", "-ts"}
                          + copies);
    // Fails when lupdate does not start or runs past 60 s; errorString then says which.
    QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
    QCOMPARE(lupdate.exitCode(), 0);
    for (const QString &language : QStringList{"en", "ru"}) {
        QFile original(translationFile(language));
        QFile updated(copy.filePath("qml_" + language + ".ts"));
        QVERIFY(original.open(QIODevice::ReadOnly) && updated.open(QIODevice::ReadOnly));
        QVERIFY2(original.readAll() == updated.readAll(),
                 qPrintable("l10n/qml_" + language + ".ts is behind the sources: run scripts/l10n"));
    }
}

void TestTranslations::everyEntryTranslated_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Russian") << "ru";
}

void TestTranslations::everyEntryTranslated()
{
    QFETCH(QString, language);

    QString error;
    const QList<Entry> entries = readEntries(translationFile(language), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An empty list would pass the loop below with nothing checked.
    QVERIFY(!entries.isEmpty());
    QStringList untranslated;
    for (const Entry &entry : entries) {
        // Unfinished, or left over from a text that is gone ("vanished", "obsolete").
        if (!entry.type.isEmpty() || entry.translation.isEmpty())
            untranslated.append(entry.where() + (entry.type.isEmpty() ? QString() : " is " + entry.type));
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join('\n')));
}

void TestTranslations::bothFilesHoldTheSameTexts()
{
    QString error;
    // Both reads share error, and it is checked only after both, so a failure of either file is
    // reported.
    const auto keys = [&error](const QString &language) {
        QStringList all;
        for (const Entry &entry : readEntries(translationFile(language), &error))
            all.append(entry.where());
        return all;
    };
    const QStringList english = keys("en");
    const QStringList russian = keys("ru");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The lists compare in order, so the files must hold the same entries in the same sequence,
    // duplicates included.
    QCOMPARE(english, russian);
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
