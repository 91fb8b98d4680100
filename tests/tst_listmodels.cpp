/*
 * Checks the list models of the BackendInterface QML module from C++ and inside a QML engine. Each
 * model test builds a model, often watched by QAbstractItemModelTester, which fails the test on
 * any break of the model contract, and then checks rows, roles and lookups. QML cases go through
 * create(), which puts the imports before a snippet held in a string and compiles it. One
 * LogCapture made in initTestCase collects log messages for the whole case, and a test clears it
 * before checking what got logged.
 */
#include "LanguageModel.h"
#include "LogCapture.h"
#include "RadioTypesModel.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Links the module's plugin in, so that "import BackendInterface" resolves in each engine.
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

class TestListModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void radioTypes_data();
    void radioTypes();
    void radioTypesInAView();
    void languages();
    void languageRows_data();
    void languageRows();
    void moduleTypes_data();
    void moduleTypes();

private:
    // Returns null when the snippet fails to compile or create, with the reason in *error when one
    // is asked for; the caller owns the object, and its engine must outlive it.
    std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml, QString *error = nullptr);

    std::unique_ptr<LogCapture> m_log;
};

void TestListModels::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    // Made once and shared by every test, so a test that checks messages clears it first.
    m_log = std::make_unique<LogCapture>("QmlModel");
}

std::unique_ptr<QObject> TestListModels::create(QQmlEngine &engine, const QByteArray &qml, QString *error)
{
    // qrc:/qt/qml is the resource prefix where Qt 6 places QML modules, so the module is found
    // there.
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    // The URL names the snippet in error messages and gives it a base inside the resources.
    component.setData("import QtQuick\nimport BackendInterface\n" + qml, QUrl("qrc:/Probe.qml"));
    std::unique_ptr<QObject> object(component.create());
    // The error string stays empty when creation succeeded.
    if (error)
        *error = component.errorString();
    return object;
}

void TestListModels::radioTypes_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("lookedUp");
    QTest::addColumn<int>("row");

    // Every "no match" case answers -1: an empty list, a name with other letter case, and an empty
    // name.
    QTest::newRow("empty list") << QStringList{} << "IC-7300" << -1;
    QTest::newRow("first") << QStringList{"IC-7300", "FT-991", "TS-590"} << "IC-7300" << 0;
    QTest::newRow("last") << QStringList{"IC-7300", "FT-991", "TS-590"} << "TS-590" << 2;
    QTest::newRow("case matters") << QStringList{"IC-7300", "FT-991"} << "ft-991" << -1;
    QTest::newRow("empty name") << QStringList{"IC-7300"} << "" << -1;
}

void TestListModels::radioTypes()
{
    QFETCH(QStringList, types);
    QFETCH(QString, lookedUp);
    QFETCH(int, row);

    RadioTypesModel model;
    // Attached before any change, so the tester checks the signals of both setTypes calls.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Four rows and then the real list: row counts must follow, so setTypes replaces rather than
    // appends, down to zero for the empty list.
    model.setTypes({"old", "older", "oldest", "ancient"});
    model.setTypes(types);

    QCOMPARE(model.rowCount(), types.size());
    // Roles 0 and 1, named txt and value, both give the row's string; any other role gives an
    // invalid variant.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{0, "txt"}, {1, "value"}}));
    QCOMPARE(model.indexOf(lookedUp), row);
    for (int r = 0; r < types.size(); ++r) {
        QCOMPARE(model.data(model.index(r), 0), QVariant(types.at(r)));
        QCOMPARE(model.data(model.index(r), 1), QVariant(types.at(r)));
        QCOMPARE(model.data(model.index(r), Qt::UserRole), QVariant());
        QCOMPARE(model.data(model.index(r), Qt::ToolTipRole), QVariant());
    }
    // A row one past the end and an invalid index both give an invalid variant.
    QCOMPARE(model.data(model.index(types.size()), 0), QVariant());
    QCOMPARE(model.data(QModelIndex(), 0), QVariant());
}

void TestListModels::radioTypesInAView()
{
    QQmlEngine engine;
    QString error;
    // A Repeater makes one Text per row, and firstText reads the first one, which shows txt=value
    // of row 0.
    const std::unique_ptr<QObject> view
            = create(engine,
                     "Item {\n"
                     "    property alias shown: repeater.count\n"
                     "    property string firstText: repeater.count ? repeater.itemAt(0).text : ''\n"
                     "    function setTypes(list) { types.setTypes(list) }\n"
                     "    function find(name) { return types.indexOf(name) }\n"
                     "    RadioTypesModel { id: types }\n"
                     "    Repeater {\n"
                     "        id: repeater\n"
                     "        model: types\n"
                     "        delegate: Text { text: txt + '=' + value }\n"
                     "    }\n"
                     "}\n",
                     &error);
    QVERIFY2(view, qPrintable(error));
    QCOMPARE(view->property("shown").toInt(), 0);

    // The list goes as a QVariant because the QML function takes an untyped parameter;
    // invokeMethod gives false when the method is missing.
    const auto setTypes = [&](const QStringList &types) {
        return QMetaObject::invokeMethod(view.get(), "setTypes", Q_ARG(QVariant, QVariant(types)));
    };
    QVERIFY(setTypes({"IC-7300", "FT-991"}));
    QCOMPARE(view->property("shown").toInt(), 2);
    QCOMPARE(view->property("firstText").toString(), QString("IC-7300=IC-7300"));

    // Two rows replaced by one: the view follows, with count 1 and the new name first.
    QVERIFY(setTypes({"TS-590"}));
    QCOMPARE(view->property("shown").toInt(), 1);
    QCOMPARE(view->property("firstText").toString(), QString("TS-590=TS-590"));

    QVariant row;
    // The lookup runs through the QML function, and the one remaining row is row 0.
    QVERIFY(QMetaObject::invokeMethod(view.get(), "find", Q_RETURN_ARG(QVariant, row),
                                      Q_ARG(QVariant, "TS-590")));
    QCOMPARE(row.toInt(), 0);

    QVERIFY(setTypes({}));
    QCOMPARE(view->property("shown").toInt(), 0);
}

void TestListModels::languages()
{
    LanguageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Cleared after the tester is attached, so only messages from the checks below count.
    m_log->clear();

    QCOMPARE(model.rowCount(), 2);
    // The roles start at 256, Qt::UserRole: English is row 0 and Russian row 1.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{256, "name"}, {257, "lang"}, {258, "flag"}}));
    QCOMPARE(int(LanguageModel::Name), 256);
    QCOMPARE(model.data(model.index(0), LanguageModel::Name), QVariant("English"));
    // Row 0's locale is compared by language only, while row 1's is compared whole.
    QCOMPARE(model.data(model.index(0), LanguageModel::Lang).value<QLocale>().language(), QLocale::English);
    QCOMPARE(model.data(model.index(0), LanguageModel::Flag), QVariant("icons/flag_en.svg"));
    QCOMPARE(model.data(model.index(1), LanguageModel::Name), QVariant("Russian"));
    QCOMPARE(model.data(model.index(1), LanguageModel::Lang),
             QVariant(QLocale(QLocale::Russian, QLocale::Russia)));
    QCOMPARE(model.data(model.index(1), LanguageModel::Flag), QVariant("icons/flag_ru_RU.svg"));
    QCOMPARE(model.data(model.index(2), LanguageModel::Name), QVariant());

    // DisplayRole is not among the model's roles: it gives an invalid variant and logs
    // "Unsupported role 0".
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole), QVariant());
    QVERIFY(m_log->messages().contains("Unsupported role 0"));

    // setData reports true yet leaves the name as it was, and logs a line starting with its own
    // signature.
    QVERIFY(model.setData(model.index(0), "German", LanguageModel::Name));
    QCOMPARE(model.data(model.index(0), LanguageModel::Name), QVariant("English"));
    QVERIFY(m_log->messages().last().startsWith(
            "virtual bool LanguageModel::setData(const QModelIndex&, const QVariant&, int)"));

    QCOMPARE(model.indexOf(QLocale(QLocale::German, QLocale::Germany)), -1);
    QCOMPARE(model.indexOf(model.data(model.index(0), LanguageModel::Lang).value<QLocale>()), 0);
    // English is found both from the locale the model holds and from one built with the language
    // alone.
    QCOMPARE(model.indexOf(QLocale(QLocale::English)), 0);
    QCOMPARE(model.indexOf(QLocale(QLocale::Russian, QLocale::Russia)), 1);
}

void TestListModels::languageRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("locale");

    // Rows just before and just after the list give empty text and flag and no signal; each valid
    // row gives a locale name such as "en_US".
    QTest::newRow("before the list") << -1 << ""
                                     << ""
                                     << "";
    QTest::newRow("English") << 0 << "English"
                             << "icons/flag_en.svg"
                             << "en_US";
    QTest::newRow("Russian") << 1 << "Russian"
                             << "icons/flag_ru_RU.svg"
                             << "ru_RU";
    QTest::newRow("after the list") << 2 << ""
                                    << ""
                                    << "";
}

void TestListModels::languageRows()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, flag);
    QFETCH(QString, locale);

    LanguageModel model;
    QSignalSpy chosen(&model, &LanguageModel::languageChanged);
    QCOMPARE(model.getText(row), text);
    QCOMPARE(model.getFlag(row), flag);
    // languageChanged must come once for a valid row, carrying its locale, and never for a row out
    // of range.
    model.setCurrent(row);
    if (locale.isEmpty()) {
        QCOMPARE(chosen.count(), 0);
    } else {
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().value<QLocale>().name(), locale);
    }
}

void TestListModels::moduleTypes_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("creatable");

    // Each row is a snippet and whether creating it must succeed; when a snippet declares "same",
    // that property must also be true.
    QTest::newRow("LanguageModel") << QByteArray("LanguageModel {}") << true;
    QTest::newRow("RadioTypesModel") << QByteArray("RadioTypesModel {}") << true;
    QTest::newRow("AudioApiModel") << QByteArray(
            "AudioApiModel { property bool same: !forVirtual && indexOf('') === 0 }")
                                   << true;
    QTest::newRow("AudioDeviceModel") << QByteArray(
            "AudioDeviceModel { inputDevice: true; api: 'ALSA'; property bool same: indexOf('') === 0 }")
                                      << true;
    QTest::newRow("SerialPortModel") << QByteArray(
            "SerialPortModel { property bool same: indexOf('') === 0 && rowCount() >= 1 }")
                                     << true;
    // A type marked "has no name" cannot be created by that name, so creation fails with an error.
    QTest::newRow("AbstractListModel has no name") << QByteArray("AbstractListModel {}") << false;
    QTest::newRow("RadioInterface") << QByteArray("RadioInterface {}") << true;
    // Comparing a singleton with itself checks that each access gives one instance; Config.theme()
    // must also be empty and ThemeManager's current theme named default.
    QTest::newRow("Config singleton")
            << QByteArray("QtObject { property bool same: Config === Config && Config.theme() === '' }")
            << true;
    QTest::newRow("ThemeManager singleton")
            << QByteArray("QtObject { property bool same: ThemeManager === ThemeManager && "
                          "ThemeManager.current.name === 'default' }")
            << true;
    QTest::newRow("Theme has no name") << QByteArray("Theme {}") << false;
    QTest::newRow("ButtonColors has no name") << QByteArray("ButtonColors {}") << false;
    QTest::newRow("LanguageItem has no name") << QByteArray("LanguageItem {}") << false;
    QTest::newRow("QmlAbstractModel has no name") << QByteArray("QmlAbstractModel {}") << false;
    // ThemeManager is reached as a singleton, so writing it as an element must fail.
    QTest::newRow("ThemeManager is not created") << QByteArray("ThemeManager {}") << false;
}

void TestListModels::moduleTypes()
{
    QFETCH(QByteArray, qml);
    QFETCH(bool, creatable);

    QQmlEngine engine;
    QString error;
    const std::unique_ptr<QObject> object = create(engine, qml, &error);
    QCOMPARE(bool(object), creatable);
    // Checked only when the snippet declares "same"; other objects have no such property.
    if (object && object->property("same").isValid())
        QVERIFY(object->property("same").toBool());
    // A failed creation must give its reason through the component's error string.
    if (!creatable)
        QVERIFY2(!error.isEmpty(), qPrintable(error));
}

QTEST_MAIN(TestListModels)
#include "tst_listmodels.moc"
