// The Debian package as scripts/package makes it: its name, what it holds, and whether its
// dependencies bring everything the program loads on a machine that has never built it.
#include "CommandRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Paths inside the unpacked package, relative to its root; each becomes a data row for both the
// strip check and the dependency check.
const QStringList packagedPrograms{QStringLiteral("usr/bin/dezavuzavazizirer"),
                                   QStringLiteral("usr/bin/remote-box-sim")};

// The Debian package that holds each of these files of this machine (missing when none does).
QHash<QString, QString> owningPackages(const QStringList &paths)
{
    // Libraries may be known to dpkg under /lib or /usr/lib (merged /usr), or by their real name.
    QHash<QString, QStringList> candidates;
    // Every candidate name of every file, so dpkg is asked in a single call.
    QStringList all;
    for (const QString &path : paths) {
        // Both the path as given and its canonical form, since a symlinked library may be
        // registered only under its real file.
        QStringList names{path, QFileInfo(path).canonicalFilePath()};
        // Loops over a copy because names grows inside the loop: /usr/lib/x adds /lib/x (mid(4)
        // drops "/usr"), and /lib/x adds /usr/lib/x.
        for (const QString &name : QStringList(names)) {
            if (name.startsWith("/usr/lib/"))
                names << name.mid(4);
            else if (name.startsWith("/lib/"))
                names << "/usr" + name;
        }
        names.removeDuplicates();
        candidates.insert(path, names);
        all << names;
    }
    // One query for all: dpkg answers "package[:arch]: path" for each file it knows.
    const CommandRun search = CommandRun::of("dpkg", QStringList{"--search"} + all);
    QHash<QString, QString> packageOfFile;
    for (const QByteArray &line : search.output.split('\n')) {
        // Splits at ": /", the separator before an absolute path: for "pkg:arch: /usr/lib/x" the
        // key is /usr/lib/x and section(':', 0, 0) keeps pkg.
        const qsizetype colon = line.indexOf(": /");
        if (colon > 0)
            packageOfFile.insert(QString::fromUtf8(line.mid(colon + 2)),
                                 QString::fromUtf8(line.left(colon)).section(':', 0, 0));
    }
    QHash<QString, QString> owners;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        // Names are tried in the order built above, so the given path wins over its canonical form
        // and aliases; a file with no match gets no entry, which callers read as an empty package
        // name.
        for (const QString &name : it.value()) {
            if (packageOfFile.contains(name)) {
                owners.insert(it.key(), packageOfFile.value(name));
                break;
            }
        }
    }
    return owners;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fileNameAndFieldsNameThisVersion();
    void holdsWhatCmakeInstallsUnderUsr();
    void programsAreStripped_data();
    void programsAreStripped();
    void dependsOnEveryLibraryItsProgramsLink_data();
    void dependsOnEveryLibraryItsProgramsLink();
    void dependsOnEveryQmlModuleThePanelImports();

private:
    QString field(const QString &name) const;

    // Holds out/ for CPack, root/ for the unpacked package and prefix/ for the cmake install;
    // QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_work;
    QString m_package;
    QString m_unpacked;
    QSet<QString> m_depends; // package names, without versions; each alternative counts
};

void TestPackage::initTestCase()
{
    QVERIFY(m_work.isValid());
    // Builds the package from the configured build tree with the DEB generator, inside the
    // temporary directory.
    const CommandRun cpack = CommandRun::of(
            DZ_CPACK_COMMAND,
            {"--config", DZ_BINARY_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", m_work.filePath("out")},
            QProcessEnvironment::systemEnvironment(), m_work.path(), 300000);
    QVERIFY2(cpack.succeeded(), cpack.describe().constData());
    // A dependency list that could not be made is only a warning to CPack.
    QVERIFY2(!cpack.output.contains("CMake Warning") && !cpack.errors.contains("CMake Warning"),
             cpack.describe().constData());
    const QStringList packages = QDir(m_work.filePath("out")).entryList({"*.deb"}, QDir::Files);
    // Exactly one .deb is expected, so m_package names it without ambiguity.
    QCOMPARE(packages.size(), 1);
    m_package = m_work.filePath("out/" + packages.first());

    m_unpacked = m_work.filePath("root");
    const CommandRun extract = CommandRun::of("dpkg-deb", {"--extract", m_package, m_unpacked});
    QVERIFY2(extract.succeeded(), extract.describe().constData());

    static const QRegularExpression separators(QStringLiteral("[,|]"));
    // Splitting on both ',' and '|' lets each alternative count, and section(' ', 0, 0) drops the
    // version: "a (>= 1), b | c" gives a, b and c.
    for (const QString &alternative : field("Depends").split(separators, Qt::SkipEmptyParts))
        m_depends.insert(alternative.trimmed().section(' ', 0, 0));
    QVERIFY(!m_depends.isEmpty());
}

QString TestPackage::field(const QString &name) const
{
    const CommandRun show = CommandRun::of("dpkg-deb", {"--field", m_package, name});
    // An empty string on failure makes the callers' comparisons fail with a visible value instead
    // of stopping here.
    return show.succeeded() ? QString::fromUtf8(show.output).trimmed() : QString();
}

void TestPackage::fileNameAndFieldsNameThisVersion()
{
    const CommandRun architecture = CommandRun::of("dpkg", {"--print-architecture"});
    QVERIFY(architecture.succeeded());
    const QString arch = QString::fromUtf8(architecture.output).trimmed();
    // Debian naming, package_version_architecture.deb, with the architecture taken from this
    // machine's dpkg.
    QCOMPARE(QFileInfo(m_package).fileName(), "dezavuzavazizirer_" DZ_VERSION "_" + arch + ".deb");
    QCOMPARE(field("Package"), QStringLiteral("dezavuzavazizirer"));
    QCOMPARE(field("Version"), QStringLiteral(DZ_VERSION));
    QCOMPARE(field("Architecture"), arch);
    QCOMPARE(field("Section"), QStringLiteral("hamradio"));
    QVERIFY(!field("Maintainer").isEmpty());
    QVERIFY(!field("Description").isEmpty());
}

void TestPackage::holdsWhatCmakeInstallsUnderUsr()
{
    // Installs the same build tree into a fresh prefix to get the list of files the package should
    // hold.
    const QString prefix = m_work.filePath("prefix");
    const CommandRun install
            = CommandRun::of(DZ_CMAKE_COMMAND, {"--install", DZ_BINARY_DIR, "--prefix", prefix});
    QVERIFY2(install.succeeded(), install.describe().constData());

    const auto filesUnder = [](const QString &root) {
        QStringList files;
        // Hidden files are listed too, so dotfiles in the install are compared as well.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root).relativeFilePath(it.next());
        files.sort();
        return files;
    };
    QStringList expected;
    // The package puts the install under usr/, so each installed path gets that prefix; the exact
    // list comparison means the package holds nothing more and nothing less.
    for (const QString &file : filesUnder(prefix))
        expected << "usr/" + file;
    QCOMPARE(filesUnder(m_unpacked), expected);
    QVERIFY(expected.contains("usr/share/applications/" DZ_APP_ID ".desktop"));
}

void TestPackage::programsAreStripped_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : packagedPrograms)
        QTest::newRow(qPrintable(program)) << program;
}

void TestPackage::programsAreStripped()
{
    QFETCH(QString, program);
    const CommandRun sections
            = CommandRun::of("readelf", {"--section-headers", QDir(m_unpacked).filePath(program)});
    QVERIFY2(sections.succeeded(), sections.describe().constData());
    // .text must show up, proving readelf read a real program; debug sections and the symbol table
    // must not.
    QVERIFY(sections.output.contains(".text"));
    QVERIFY(!sections.output.contains(".debug_") && !sections.output.contains(".symtab"));
}

void TestPackage::dependsOnEveryLibraryItsProgramsLink_data()
{
    // Same program rows as the strip check.
    programsAreStripped_data();
}

void TestPackage::dependsOnEveryLibraryItsProgramsLink()
{
    QFETCH(QString, program);
    // ldd maps each library name to the path it resolves to on this machine.
    const CommandRun libraries = CommandRun::of("ldd", {QDir(m_unpacked).filePath(program)});
    QVERIFY2(libraries.succeeded(), libraries.describe().constData());
    // Only what the program names itself: the libraries' own needs are their packages' business.
    const CommandRun dynamic = CommandRun::of("readelf", {"--dynamic", QDir(m_unpacked).filePath(program)});
    QVERIFY2(dynamic.succeeded(), dynamic.describe().constData());
    // Captures the bracketed library name from each NEEDED line.
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
    QHash<QString, QString> pathOfLibrary;
    for (auto match = needed.globalMatch(QString::fromUtf8(dynamic.output)); match.hasNext();) {
        const QString library = match.next().captured(1);
        // The name is escaped because it contains dots, then the path after " => " is taken from
        // the ldd output.
        const QRegularExpression resolved(QRegularExpression::escape(library) + R"( => (\S+))");
        const QString path = resolved.match(QString::fromUtf8(libraries.output)).captured(1);
        QVERIFY2(!path.isEmpty(), qPrintable(library));
        pathOfLibrary.insert(library, path);
    }
    QVERIFY(!pathOfLibrary.isEmpty());
    const QHash<QString, QString> owners = owningPackages(pathOfLibrary.values());
    for (auto it = pathOfLibrary.cbegin(); it != pathOfLibrary.cend(); ++it) {
        const QString package = owners.value(it.value());
        QVERIFY2(!package.isEmpty(), qPrintable(it.value()));
        // Each directly linked library's package must appear in Depends, alone or as one of the
        // alternatives.
        QVERIFY2(m_depends.contains(package), qPrintable(it.key() + " comes with " + package));
    }
}

void TestPackage::dependsOnEveryQmlModuleThePanelImports()
{
    // Modules that belong to the program itself, which no package provides.
    const QSet<QString> ownModules{"BackendInterface", "content"};
    // Takes the module name at the start of each import line; quoted directory imports do not
    // start with a letter and are skipped, and a trailing version is left out.
    static const QRegularExpression import(QStringLiteral(R"(^import ([A-Za-z][\w.]*))"),
                                           QRegularExpression::MultilineOption);
    QSet<QString> modules;
    for (const char *folder : {"/content", "/qml"}) {
        QDirIterator it(DZ_SOURCE_DIR + QString::fromLatin1(folder), {"*.qml", "*.js"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (auto match = import.globalMatch(QString::fromUtf8(file.readAll())); match.hasNext();) {
                const QString module = match.next().captured(1);
                if (!ownModules.contains(module))
                    modules.insert(module);
            }
        }
    }
    // Guards against an empty scan that would let the checks below pass with nothing tested.
    QVERIFY(modules.contains("QtQuick"));
    const QString qmlRoot = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    QHash<QString, QString> qmldirOfModule;
    for (const QString &module : modules)
        qmldirOfModule.insert(module, qmlRoot + '/' + QString(module).replace('.', '/') + "/qmldir");
    const QHash<QString, QString> owners = owningPackages(qmldirOfModule.values());
    for (auto it = qmldirOfModule.cbegin(); it != qmldirOfModule.cend(); ++it) {
        const QString package = owners.value(it.value());
        // An empty owner means no package on this machine holds that qmldir, and the failure names
        // the module and the path.
        QVERIFY2(!package.isEmpty(), qPrintable(it.key() + ": " + it.value()));
        QVERIFY2(m_depends.contains(package), qPrintable(it.key() + " comes with " + package));
    }
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
