/*
 * Writes support bundles, reads them back and compares the result with what went in, then feeds
 * the reader bundles that are broken in one way each. The tests start from someContents(), which
 * goes through writeSupportBundle() and on to readSupportBundle(). The bad bundles are cut or
 * patched as bytes, built bare with zipOf(), or taken apart and rebuilt by bundleWith(). The
 * parameterised test at the end runs the table of them and expects a refusal, no files and nothing
 * on disk.
 */
#include "support_bundle.h"

#include "hostile_archives.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives equal bytes on each call, since the times here and in zipOf() are fixed, so a test can
// call it again for the expected value instead of keeping a copy. The activity log and the
// recording stay empty, which keeps both out of the bundle.
SupportBundleContents someContents()
{
    SupportBundleContents contents;
    contents.program = "corvanta-cli 1.0.0";
    contents.libraryVersion = "1.0.0";
    contents.created = QDateTime::fromSecsSinceEpoch(1700000000).toUTC();
    contents.printer = R"({"identity": {"id-printer-serial": "KV1"}})";
    contents.settingsBackup = R"({"kind": "corvanta-cli settings backup"})";
    // A real ZIP inside the bundle, so the test below also shows that a nested archive comes back
    // byte for byte.
    contents.report = zipOf({ { "settings.txt", "a=1\n" } });
    contents.doctor = R"({"steps": []})";
    return contents;
}

TEST(SupportBundle, ManifestListsEveryFileWithItsSizeAndCrc)
{
    const WrittenBundle written = writeSupportBundle(someContents());
    ASSERT_TRUE(written.ok()) << written.problem.toStdString();
    const ReadBundle bundle = readSupportBundle(written.archive);
    ASSERT_TRUE(bundle.ok()) << bundle.refusal.toStdString();

    QStringList names;
    for (const ZipFile& file : bundle.files.files)
        names << file.name;
    // The order counts as well as the names: the manifest comes first. There is no
    // activity-log.txt because its text was empty.
    EXPECT_EQ(names.join(' ').toStdString(),
        "manifest.json README.txt printer.json settings-backup.json report.zip doctor.json");
    const QJsonObject manifest = bundle.manifest;
    EXPECT_EQ(manifest.value("schema").toString().toStdString(), SupportBundleSchema);
    EXPECT_EQ(manifest.value("version").toInt(), SupportBundleVersion);
    EXPECT_EQ(manifest.value("created").toString().toStdString(), "2023-11-14T22:13:20Z");
    EXPECT_EQ(manifest.value("program").toString().toStdString(), "corvanta-cli 1.0.0");
    EXPECT_EQ(manifest.value("qt").toString().toStdString(), qVersion());
    EXPECT_FALSE(manifest.value("os").toString().isEmpty());
    const QJsonArray files = manifest.value("files").toArray();
    // Five, though the archive holds six: the manifest does not list itself. README.txt is
    // therefore entry 0 and printer.json entry 1.
    ASSERT_EQ(files.size(), 5);
    const QJsonObject printer = files.at(1).toObject();
    EXPECT_EQ(printer.value("name").toString().toStdString(), "printer.json");
    EXPECT_EQ(printer.value("size").toInt(), someContents().printer.size());
    EXPECT_EQ(bundle.file("report.zip"), someContents().report);
    // What masking cannot promise is said where the bundle is opened first.
    EXPECT_TRUE(bundle.file("README.txt").contains("free text in the printer's report"));
}

TEST(SupportBundle, RecordingInProgressIsIncludedAsItStands)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile recording(folder.filePath("session.jsonl"));
    ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
    recording.write("{\"request\": 1}\n");
    // Without the flush the line could still sit in QFile's own buffer, and the writer, which is
    // given just the path, would find an empty file.
    recording.flush(); // still open for writing, as a recording that runs
    SupportBundleContents contents = someContents();
    contents.recordingFile = recording.fileName();

    const ReadBundle bundle = readSupportBundle(writeSupportBundle(contents).archive);
    ASSERT_TRUE(bundle.ok()) << bundle.refusal.toStdString();
    EXPECT_EQ(bundle.file("recording.jsonl").toStdString(), "{\"request\": 1}\n");
    // A recording that was read must not also be reported as left out.
    EXPECT_TRUE(bundle.manifest.value("left-out").toArray().isEmpty());
}

TEST(SupportBundle, RecordingThatCannotBeReadIsNamedAsLeftOut)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SupportBundleContents contents = someContents();
    // The folder exists but this file is never created, so reading the recording has to fail.
    contents.recordingFile = folder.filePath("gone.jsonl");
    const WrittenBundle written = writeSupportBundle(contents);
    // A recording that cannot be read does not fail the bundle. The rest is still written, and the
    // loss is told in the manifest and in README.txt, as checked below.
    ASSERT_TRUE(written.ok());
    const ReadBundle bundle = readSupportBundle(written.archive);
    ASSERT_TRUE(bundle.ok()) << bundle.refusal.toStdString();
    EXPECT_FALSE(bundle.holds("recording.jsonl"));
    const QJsonArray leftOut = bundle.manifest.value("left-out").toArray();
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_EQ(leftOut.at(0).toObject().value("name").toString().toStdString(), "recording.jsonl");
    EXPECT_TRUE(leftOut.at(0).toObject().value("reason").toString().contains("gone.jsonl"));
    EXPECT_TRUE(bundle.file("README.txt").contains("recording.jsonl: the recording"));
}

// A bundle rebuilt with one change to its manifest, or with files added.
QByteArray bundleWith(const std::function<void(QJsonObject&)>& change, const NamedFiles& extra = {})
{
    const WrittenBundle written = writeSupportBundle(someContents());
    const ZipContents files = readZip(written.archive);
    // The result of find() is used unchecked, which holds because the bundle was just written from
    // good contents.
    QJsonObject manifest = QJsonDocument::fromJson(files.find(BundleFile::Manifest)->data).object();
    change(manifest);
    // The manifest goes first, as in a written bundle, and the other files follow with their bytes
    // untouched. Their sizes and CRCs still match the manifest, so the one change made is the one
    // thing the reader can object to.
    NamedFiles rebuilt { { BundleFile::Manifest, QJsonDocument(manifest).toJson().toStdString() } };
    for (const ZipFile& file : files.files)
        if (file.name != BundleFile::Manifest)
            rebuilt.emplace_back(file.name.toStdString(), file.data.toStdString());
    // Extra files join after the manifest was made and are not listed in it. A name already in use
    // is not replaced: the archive then holds it twice.
    rebuilt.insert(rebuilt.end(), extra.begin(), extra.end());
    return zipOf(rebuilt);
}

// One row of the table. The archive is a function, so it is built when its test runs and not while
// the table is set up. The refusal is a part of the expected sentence, not the whole of it.
struct BadBundle {
    const char* label;
    std::function<QByteArray()> archive;
    const char* refusal;
};

// GoogleTest finds this by its name and argument type and shows the label for a failing case;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const BadBundle& bad, std::ostream* out)
{
    *out << bad.label;
}

const BadBundle BadBundles[] = {
    { "truncated",
        [] {
            // The end record is 22 bytes long, so cutting 10 leaves its first 12: the signature is
            // there, but the record is not whole.
            const QByteArray whole = writeSupportBundle(someContents()).archive;
            return whole.left(whole.size() - 10);
        },
        "end record is missing" },
    { "no manifest",
        [] {
            // A sound ZIP, so the refusal has to come from the manifest check and not from the ZIP
            // reader.
            return zipOf({ { "printer.json", "{}" } });
        },
        "holds no manifest.json" },
    { "manifest not JSON",
        [] {
            return zipOf({ { "manifest.json", "{ not json" } });
        },
        "is not a JSON object" },
    { "other schema", [] { return bundleWith([](QJsonObject& m) { m["schema"] = "a settings backup"; }); },
        "names the schema \"a settings backup\"" },
    { "newer version", [] { return bundleWith([](QJsonObject& m) { m["version"] = 2; }); },
        "schema version 2; this program reads version 1" },
    { "version as text", [] { return bundleWith([](QJsonObject& m) { m["version"] = "1"; }); },
        "schema version \"1\"" },
    { "size in the manifest differs",
        [] {
            return bundleWith([](QJsonObject& m) {
                // toArray() and toObject() return copies, so the changed entry is put back into
                // the array and the array back into the manifest. Without both steps the manifest
                // would stay as it was.
                QJsonArray files = m["files"].toArray();
                // Entry 1 is printer.json, after README.txt. Its real size is 42 bytes against the
                // 99999 claimed.
                QJsonObject first = files[1].toObject();
                first["size"] = 99999;
                files[1] = first;
                m["files"] = files;
            });
        },
        "\"printer.json\" in the bundle is not the file its manifest describes" },
    { "listed file missing",
        [] {
            return bundleWith([](QJsonObject& m) {
                QJsonArray files = m["files"].toArray();
                // The opposite of the next case: the manifest promises a file that was never put
                // in.
                files.append(QJsonObject { { "name", "recording.jsonl" }, { "size", 1 }, { "crc32", "0" } });
                m["files"] = files;
            });
        },
        "lists \"recording.jsonl\", which the bundle does not hold" },
    { "file not listed",
        [] {
            // The manifest is left alone, so the added file is the only difference.
            return bundleWith([](QJsonObject&) {}, { { "extra.sh", "rm -rf ~" } });
        },
        "holds \"extra.sh\", which its manifest does not list" },
    { "path climbing out",
        [] {
            return bundleWith([](QJsonObject&) {}, { { "../../.bashrc", "x" } });
        },
        "climbs out of its folder" },
    { "duplicate name",
        [] {
            // The manifest does list this name, so looking names up there would not catch the
            // second copy.
            return bundleWith([](QJsonObject&) {}, { { "printer.json", "{}" } });
        },
        "names the file \"printer.json\" twice" },
    { "huge declared size",
        [] {
            QByteArray archive = writeSupportBundle(someContents()).archive;
            // Offset 24 in a central directory header is the unpacked size, here that of the
            // manifest as the first file. 0x7FFFFFF0 is 2147483632, 16 bytes short of 2 GiB, while
            // the data itself stays small.
            put32(archive, centralHeader(archive) + 24, 0x7FFFFFF0u);
            return archive;
        },
        "declares 2147483632 bytes" },
};

class BadSupportBundle : public ::testing::TestWithParam<BadBundle> { };

TEST_P(BadSupportBundle, IsRefusedWithASentenceAndNothingWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Two levels deep on purpose: from here "../../.bashrc" would land in the temporary folder
    // itself, where the listing below would show it.
    const QString inner = folder.filePath("inner/deeper");
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(inner));
    const ReadBundle bundle = readSupportBundle(GetParam().archive());
    // The working folder belongs to the whole process, so it is put back before the checks; later
    // tests would otherwise run inside a folder that is about to be deleted.
    QDir::setCurrent(before);

    EXPECT_FALSE(bundle.ok());
    const std::string refusal = bundle.refusal.toStdString();
    EXPECT_NE(refusal.find(GetParam().refusal), std::string::npos) << refusal;
    EXPECT_EQ(refusal.back(), '.') << refusal;
    // Holds for the manifest cases too, where the ZIP itself could be read: a refused bundle hands
    // out no files at all.
    EXPECT_TRUE(bundle.files.files.empty());
    // Reading never extracts: the folders around the working one stay empty.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "inner" });
    EXPECT_EQ(QDir(inner).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSupportBundle, ::testing::ValuesIn(BadBundles),
    [](const ::testing::TestParamInfo<BadBundle>& info) {
        // GoogleTest allows only letters, digits and underscores here, so "no manifest" becomes
        // "no_manifest". Labels must still differ after that, as test names have to be unique.
        std::string name;
        for (const char c : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
