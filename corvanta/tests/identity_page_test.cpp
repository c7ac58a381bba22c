/*
 * Checks how the identity page shows the printer's identity settings and how it saves the
 * language. Most tests put values into the fixture's key set, have the page update itself from it
 * and look at the widgets; for saving, they choose in the language and region lists, click Save
 * and look at the same key set, which the write request carries by pointer. There the worker is
 * played by the test, which must report completion itself. The last test uses a whole window
 * connected to a simulated printer instead, to show that a refused value never leaves the window.
 */
#include "fake_page_host.h"
#include "operation_cases.h"
#include "page_test_support.h"
#include "pages/identity_page.h"
#include "simulated_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each test with a _data function runs once per row, with init() and cleanup() around every row,
// so no row sees the choices of the one before.
class IdentityPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before the first QSignalSpy, which keeps the signal's arguments by their
        // registered types.
        registerRequestTypes();
        useTemporarySettings();
    }
    void init()
    {
        keySets = KeySets {};
        host = FakePageHost {};
        // Built last, as it is given references to the key sets, the host and the host's request
        // object.
        page = std::make_unique<IdentityPage>(keySets, host, *host.requests);
    }
    // Destroys the page while the objects it refers to still exist; the next init() replaces them.
    void cleanup() { page.reset(); }

    void languageCodes_data();
    void languageCodes();
    void languageNotOfferedIsSavedUnchanged();
    void gradeTexts_data();
    void gradeTexts();
    void capabilityTexts_data();
    void capabilityTexts();
    void identityFieldsShowTheirKeys();
    void readLocksButtonsUntilCompletion();
    void saveSendsChosenLanguageWithTheReadValues();
    void saveWritesWhatWasChosen_data();
    void saveWritesWhatWasChosen();
    void refusedLanguageSendsNothing_data();
    void refusedLanguageSendsNothing();

private:
    KeySets keySets;
    FakePageHost host;
    std::unique_ptr<IdentityPage> page;
};

// The list offers eight languages, at 0 to 7. Index 8 stands for an extra entry, added only when
// the printer reports a language the list lacks.
void IdentityPageTest::languageCodes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("locale"); // chosen in localeComboBox; empty: "None"
    QTest::addColumn<QString>("offered"); // one of the locales offered with it; empty: only "None"
    QTest::newRow("plain code") << "it" << 3 << "Italian"
                                << ""
                                << "it_IT";
    QTest::newRow("last code") << "es" << 7 << "Spanish"
                               << ""
                               << "es_MX";
    // The part before the underscore picks the language, German at 2, and the whole code picks the
    // region. The printer's own region is selected while the usual ones, such as de_DE, remain on
    // offer.
    QTest::newRow("regional suffix") << "de_AT" << 2 << "German"
                                     << "de_AT"
                                     << "de_DE";
    QTest::newRow("the simulated printer's") << "en_GB" << 0 << "English"
                                             << "en_GB"
                                             << "en_US";
    // A region Qt does not know for the language is still the printer's.
    QTest::newRow("unknown region") << "pl_XY" << 4 << "Polish"
                                    << "pl_XY"
                                    << "pl_PL";
    // A language the list lacks is shown as itself, not as English.
    QTest::newRow("upper case") << "EN" << 8 << "EN (not offered here)"
                                << ""
                                << "";
    // The whole code is shown, region included, and no regions are offered for it.
    QTest::newRow("not offered") << "ja_JP" << 8 << "ja_JP (not offered here)"
                                 << ""
                                 << "";
    QTest::newRow("empty") << "" << 8 << "(none reported)"
                           << ""
                           << "";
}

void IdentityPageTest::languageCodes()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(QString, shown);
    QFETCH(QString, locale);
    QFETCH(QString, offered);
    auto* combo = findChildWidget<QComboBox>(page.get(), "langComboBox");
    auto* locales = findChildWidget<QComboBox>(page.get(), "localeComboBox");
    keySets.identityMap["ui-language"] = "xx"; // an earlier read's entry must not pile up
    page->updateIdentityTabFromMap();
    combo->setCurrentIndex(5); // the update must move away from a stale choice
    keySets.identityMap["ui-language"] = value.toStdString();
    page->updateIdentityTabFromMap();
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(combo->currentText(), shown);
    // The first update with "xx" added a ninth entry. For "it" it has to be gone again, leaving 8;
    // for "ja_JP" it has to be replaced, giving 9 and not 10.
    QCOMPARE(combo->count(), index == 8 ? 9 : 8);
    QCOMPARE(host.errors, QStringList());
    QCOMPARE(locales->currentData().toString(), locale);
    // "None" comes first for every language and carries an empty code, which is what a printer
    // without a region gives above.
    QCOMPARE(locales->itemText(0), QStringLiteral("None"));
    if (offered.isEmpty())
        QCOMPARE(locales->count(), 1);
    else
        QVERIFY2(locales->findData(offered) > 0, qPrintable(offered));
}

// Saving with the extra entry selected must write the code "ja" itself, not the text shown for it,
// which has "(not offered here)" added.
void IdentityPageTest::languageNotOfferedIsSavedUnchanged()
{
    setValues(keySets.identityMap, { { "ui-language", "ja" }, { "id-printer-serial", "S123" } });
    page->updateIdentityTabFromMap();
    QSignalSpy writes(host.requests.get(), &PrinterRequests::requestWriteSettings);
    findChildWidget<QPushButton>(page.get(), "setLangPushButton")->click();
    QCOMPARE(writes.count(), 1);
    QCOMPARE(keySets.identityMap.at("ui-language"), std::string("ja"));
}

// Text in, the same text out: a negative number is neither clipped nor turned into a word.
void IdentityPageTest::gradeTexts_data()
{
    // The number as the printer sends it and the command-line tool prints it.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("170") << "170"
                         << "170";
    QTest::newRow("10") << "10"
                        << "10";
    QTest::newRow("negative") << "-26"
                              << "-26";
    QTest::newRow("empty") << ""
                           << "";
}

void IdentityPageTest::gradeTexts()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    keySets.identityMap["id-grade"] = value.toStdString();
    page->updateIdentityTabFromMap();
    QCOMPARE(findChildWidget<QLineEdit>(page.get(), "gradeLineEdit")->text(), shown);
}

// Only the exact text "true" lights a label. Another case or a 1 leaves it dark, as "false" does.
void IdentityPageTest::capabilityTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("lit");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("capital T") << "True" << false;
    QTest::newRow("digit 1") << "1" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("empty") << "" << false;
}

// For each row every one of the six flags takes its turn with the value while the other five are
// "false", and all six labels are checked each time: 36 checks a row, which also catches a label
// that lights up with its neighbour.
void IdentityPageTest::capabilityTexts()
{
    QFETCH(QString, value);
    QFETCH(bool, lit);
    const std::pair<const char*, const char*> flags[] = {
        { "id-capability-mag", "magLabel" },
        { "id-capability-duplex", "duplexLabel" },
        { "id-capability-chip", "chipLabel" },
        { "id-capability-600dpi", "dpi600Label" },
        { "id-capability-wifi", "wifiLabel" },
        { "id-capability-web-ui", "webUiLabel" },
    };
    for (const auto& [key, labelName] : flags) {
        // One flag at a time, so a label wired to the wrong key shows up.
        for (const auto& [otherKey, unused] : flags)
            keySets.identityMap[otherKey] = "false";
        keySets.identityMap[key] = value.toStdString();
        page->updateIdentityTabFromMap();
        for (const auto& [otherKey, otherLabel] : flags) {
            // Compares pointers, not text. That is enough here, because both come from the same
            // array and its keys all differ.
            const bool expectLit = lit && otherKey == key;
            const QString style = findChildWidget<QLabel>(page.get(), otherLabel)->styleSheet();
            // Only the colour at the start of the style sheet is compared; whatever follows it may
            // change freely.
            QVERIFY2(style.startsWith(expectLit ? "color:yellow;" : "color:darkslategrey;"),
                qPrintable(QString("%1 for %2: %3").arg(otherLabel, key, style)));
        }
    }
}

void IdentityPageTest::identityFieldsShowTheirKeys()
{
    const std::pair<const char*, const char*> fields[] = {
        { "id-printer-serial", "printerSerialLineEdit" },
        { "id-module-serial", "moduleSerialLineEdit" },
        { "id-main-board-serial", "mainBoardSerialLineEdit" },
        { "id-printhead-serial", "printheadSerialLineEdit" },
        { "id-sd-card-serial", "sdCardSerialLineEdit" },
        { "id-mag-encoder-serial", "magBoardSerialLineEdit" },
        { "id-model-name", "modelNameLineEdit" },
        { "id-manufacturer", "manufacturerLineEdit" },
        { "id-dealer-code", "dealerCodeLineEdit" },
        { "id-project-code", "projectCodeLineEdit" },
        { "id-region", "regionLineEdit" },
    };
    // Each value contains its own key, so two fields with their keys swapped are noticed. The
    // accented letter is two bytes in the map and has to arrive as the single character 0xe9,
    // which fails if the bytes are taken as Latin-1.
    for (const auto& [key, unused] : fields)
        keySets.identityMap[key] = std::string("value of ") + key + " \xc3\xa9"; // UTF-8 e-acute
    page->updateIdentityTabFromMap();
    for (const auto& [key, name] : fields)
        QCOMPARE(findChildWidget<QLineEdit>(page.get(), name)->text(),
            QString("value of %1 %2").arg(key).arg(QChar(0xe9)));
}

void IdentityPageTest::readLocksButtonsUntilCompletion()
{
    // No worker is connected to the request, so the page stays in the middle of the read until the
    // test ends it below.
    QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettings);
    auto* refresh = findChildWidget<QPushButton>(page.get(), "refreshIdentityPushButton");
    auto* save = findChildWidget<QPushButton>(page.get(), "setLangPushButton");
    refresh->click();
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(0).toString(), host.printerName);
    // The request must name the page's own map, because the values read are put straight into it.
    QCOMPARE(keySetArg(reads.at(0).at(1)), &keySets.identityMap);
    // While the worker holds the key set, saving would write into it.
    QVERIFY(!refresh->isEnabled());
    QVERIFY(!save->isEnabled());
    // Does what the worker would do: fills the map first and reports completion after that.
    // Completion both unlocks the buttons and shows the new values, so the reverse order would
    // leave the old model name on the page.
    keySets.identityMap["id-model-name"] = "Model";
    page->settingsRequestCompleted();
    QVERIFY(refresh->isEnabled());
    QVERIFY(save->isEnabled());
    QCOMPARE(findChildWidget<QLineEdit>(page.get(), "modelNameLineEdit")->text(), QString("Model"));
}

void IdentityPageTest::saveSendsChosenLanguageWithTheReadValues()
{
    setValues(keySets.identityMap,
        { { "ui-language", "en" }, { "id-printer-serial", "S123" }, { "sd-signature", "abc" } });
    QSignalSpy writes(host.requests.get(), &PrinterRequests::requestWriteSettings);
    // Index 7 is Spanish, so "es" has to replace "en" in the map.
    findChildWidget<QComboBox>(page.get(), "langComboBox")->setCurrentIndex(7);
    findChildWidget<QPushButton>(page.get(), "setLangPushButton")->click();
    QCOMPARE(writes.count(), 1);
    QCOMPARE(keySetArg(writes.at(0).at(1)), &keySets.identityMap);
    const Kestrum::KeyValStore expected { { "ui-language", "es" }, { "id-printer-serial", "S123" },
        { "sd-signature", "abc" } };
    // Compares the whole map: Save may change the language alone, and neither drop nor add a key,
    // since the request hands over everything in it.
    QCOMPARE(keySets.identityMap, expected);
}

void IdentityPageTest::saveWritesWhatWasChosen_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<int>("language"); // index chosen in langComboBox; -1: left as shown
    // "-" and the empty string differ: the first does not touch the list, the second chooses
    // "None" and so drops the region.
    QTest::addColumn<QString>("locale"); // chosen in localeComboBox, empty for "None"; "-": left as shown
    QTest::addColumn<QString>("written");
    QTest::newRow("nothing chosen keeps the region") << "en_GB" << -1 << "-"
                                                     << "en_GB";
    QTest::newRow("nothing chosen, German of Austria") << "de_AT" << -1 << "-"
                                                       << "de_AT";
    // Choosing the language already shown is no change, so the region survives.
    QTest::newRow("English chosen again") << "en_GB" << 0 << "-"
                                          << "en_GB";
    // A new language cannot keep the old region: en_GB becomes plain de, not de_GB.
    QTest::newRow("another language") << "en_GB" << 2 << "-"
                                      << "de";
    QTest::newRow("another region") << "en_GB" << -1 << "en_US"
                                    << "en_US";
    QTest::newRow("region dropped") << "en_GB" << -1 << ""
                                    << "en";
    // The region belongs to the newly chosen language, so it can only be picked once French has
    // been.
    QTest::newRow("language and region") << "en" << 1 << "fr_CA"
                                         << "fr_CA";
    QTest::newRow("a language not offered stays") << "ja_JP" << -1 << "-"
                                                  << "ja_JP";
}

// Only what the user chose changes: the printer's region is no part of the
// language list, and Save with nothing chosen must send back what was read.
void IdentityPageTest::saveWritesWhatWasChosen()
{
    QFETCH(QString, printer);
    QFETCH(int, language);
    QFETCH(QString, locale);
    QFETCH(QString, written);
    keySets.identityMap["ui-language"] = printer.toStdString();
    page->updateIdentityTabFromMap();
    // The language goes first because the region list follows it: fr_CA would not be found while
    // English is selected.
    if (language >= 0)
        findChildWidget<QComboBox>(page.get(), "langComboBox")->setCurrentIndex(language);
    if (locale != QLatin1String("-")) {
        auto* locales = findChildWidget<QComboBox>(page.get(), "localeComboBox");
        const int index = locales->findData(locale);
        // A region the list does not offer is a failure here; setting index -1 would quietly clear
        // the choice and test something else.
        QVERIFY2(index >= 0, qPrintable(locale));
        locales->setCurrentIndex(index);
    }
    QSignalSpy writes(host.requests.get(), &PrinterRequests::requestWriteSettings);
    findChildWidget<QPushButton>(page.get(), "setLangPushButton")->click();
    QCOMPARE(writes.count(), 1);
    // The request carries only a pointer to this map, so the map shows what would be written.
    QCOMPARE(QString::fromStdString(keySets.identityMap.at("ui-language")), written);
}

void IdentityPageTest::refusedLanguageSendsNothing_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("maxLength"); // the case's limit, which the printer must have told the window
    QTest::addColumn<QString>("refusal");
    // Takes from the shared cases of refused changes those about the language and passes over the
    // other settings.
    for (const QJsonValue entry : operationCases("setting_change", "refused")) {
        const QJsonObject testCase = entry.toObject();
        if (testCase.value("key").toString() != QLatin1String("ui-language"))
            continue;
        // Kept as bytes, and the row is named by their hex digits ("en" would be 656e), so a value
        // that does not print well still gives a readable row name.
        const QByteArray value = QByteArray::fromStdString(caseSettingValue(testCase));
        QTest::addRow("%s", value.toHex().constData())
            << value << testCase.value("limits").toObject().value("maxLength").toString()
            << testCase.value("refusal").toString();
    }
}

// With no language chosen, the Save sends the language of the last read: a
// value the window holds but must not pass on.
void IdentityPageTest::refusedLanguageSendsNothing()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, maxLength);
    QFETCH(QString, refusal);
    SimulatedWindow w;
    openWindow(w);
    // A failed check inside a helper leaves only the helper, so the test has to ask and return by
    // itself; the same goes after connecting.
    if (QTest::currentTestFailed())
        return;
    child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(true); // the whole activity log
    connectWindow(w);
    if (QTest::currentTestFailed())
        return;
    showPage(w, "identityTab");
    // The limit must have come from the printer on connecting. If it differed from the case's, the
    // refusal expected below would not be the right one.
    QCOMPARE(QString::fromStdString(w.keySets().limitsMap.at("ui-language").maxLength), maxLength);
    const std::string printerLanguage = w.sim().setting("ui-language");

    // Set after connecting, because the values read then would replace it.
    w.keySets().identityMap["ui-language"] = value.toStdString();
    // With no entry selected, Save has no choice to write and falls back on the value in the map.
    child<QComboBox>(*w.window, "langComboBox")->setCurrentIndex(-1);
    // Forgets what connecting sent, so that a write found below can only come from this Save.
    w.sim().clearJournal();
    auto* save = child<QPushButton>(*w.window, "setLangPushButton");
    save->click();

    // Looked for without waiting: the refusal has to be in the log when the click returns, and the
    // whole log is printed if it is not.
    QVERIFY2(findLogLine(*w.window, refusal).isValid(), qPrintable(logLines(*w.window).join('\n')));
    QVERIFY(lastSettingsWrite(w.sim()).empty());
    // A refused Save must not count as a request under way, or both buttons would stay locked
    // waiting for an answer that never comes.
    QCOMPARE(w.window->requestsOutstanding(), 0);
    QVERIFY(save->isEnabled());
    QVERIFY(child<QPushButton>(*w.window, "refreshIdentityPushButton")->isEnabled());
    // Asks the simulated printer itself, which must still have the language it had before the
    // Save.
    QCOMPARE(w.sim().setting("ui-language"), printerLanguage);
}

QTEST_MAIN(IdentityPageTest)
#include "identity_page_test.moc"
