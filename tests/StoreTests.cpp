// The protected store: the data file's and the password file's formats, and
// Reset All.
#include "framework/FileError.h"
#include "framework/Files.h"
#include "store/Module1.h"
#include "tests/Harness.h"
#include "text/TextFunctions.h"
#include "windows/editor/Window2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;

namespace {

// Names of the files the store keeps in the preferences folder. Reset All is expected to delete
// the first two and keep the last two.
const QString kPasswordFile = QStringLiteral("tindrelcypher.plist");
const QString kDataFile = QStringLiteral("tindrel.plist");
const QString kWinSize = QStringLiteral("tindrelwinsize.txt");
const QString kFontSize = QStringLiteral("tindrelfontsize.txt");

// A character that takes four UTF-8 bytes and two UTF-16 units, so any count done in units rather
// than characters would show.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// Builds encoded bytes without going through Module1. The array is taken by value, so the caller's
// copy stays as it was. XOR with one fixed byte undoes itself, so applying this twice gives the
// input back.
QByteArray Xor(QByteArray bytes) {
    for (char& b : bytes) b = static_cast<char>(static_cast<uint8_t>(b) ^ 0xC9);
    return bytes;
}

// What the password field could hold: 8 to 12 ASCII letters and digits.
bool CouldBeAPassword(const QString& s) {
    // size() counts UTF-16 units. That equals the character count here, because any unit outside
    // the ASCII ranges below fails the loop anyway.
    if (s.size() < 8 || s.size() > 12) return false;
    for (QChar c : s)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

}  // namespace

TEST(StoreData, EncodingIsUtf8WithTwoLineEndsXoredByteForByte) {
    EXPECT_EQ(Module1::EncodeData("abc"), QByteArray("\xA8\xAB\xAA\xC3\xC3"));
    EXPECT_EQ(Module1::EncodeData(""), QByteArray("\xC3\xC3"));
    for (const StoredTextCase& c : StoredTextCases()) {
        const QByteArray encoded = Module1::EncodeData(c.text);
        // A written file is the encoding plus one line end that is not XORed. So it holds two
        // XORed line ends inside and one plain one at the end.
        EXPECT_EQ(encoded + "\n", DataFileFor(c.text)) << c.text.toStdString();
        // The UTF-8 byte count plus the two encoded line ends; for example, "abc" gives 3 + 2 = 5.
        EXPECT_EQ(encoded.size(), c.text.toUtf8().size() + 2);
    }
}

TEST(StoreData, StoredTextsReadBackWhole) {
    for (const StoredTextCase& c : StoredTextCases())
        EXPECT_EQ(Module1::DecodeData(DataFileFor(c.text)), c.text) << c.name;

    // Characters the editor would not show plainly are kept too.
    const QString control = QString::fromUtf8(QByteArray("a\0b\tc\r\n", 7));
    // The explicit length of 7 on the byte array keeps the NUL and everything after it, so NUL,
    // tab and CR LF must all survive the round trip.
    EXPECT_EQ(Module1::DecodeData(Module1::EncodeData(control) + "\n"), control);
    // The two-unit character sits directly before the line ends the decoder drops, so dropping
    // them must not take any part of it.
    const QString big = QString(100000, QLatin1Char('x')) + kEmoji;
    EXPECT_EQ(Module1::DecodeData(Module1::EncodeData(big) + "\n"), big);
}

TEST(StoreData, EditorTextGoesThroughTheDataFile) {
    Launch();
    const auto editor = Window2::Instance();
    ASSERT_TRUE(editor);
    // The test starts from a longer file, so a save must replace the whole file. Any leftover tail
    // would break the size check below.
    WriteFile(kDataFile, "an older, longer data file\n" + Junk(4000, 7));
    for (const StoredTextCase& c : StoredTextCases()) {
        const std::string name = c.text.toStdString();
        editor->EditField1()->SetText(c.text);
        // The field must hold the text exactly, so a later mismatch lies in the store rather than
        // in the field.
        ASSERT_EQ(editor->EditField1()->Text(), c.text) << name;
        Module1::savePlistData();
        const QByteArray file = ReadFile(kDataFile);
        EXPECT_EQ(file, DataFileFor(c.text)) << name;
        // Three bytes more than the UTF-8 text: the two XORed line ends and the final plain one.
        EXPECT_EQ(file.size(), c.text.toUtf8().size() + 3) << name;
        EXPECT_EQ(file.back(), '\n') << name;

        // The field is overwritten first, so the check below passes only if getPlistData really
        // loads the text from the file.
        editor->EditField1()->SetText("something else");
        Module1::getPlistData();
        EXPECT_EQ(editor->EditField1()->Text(), c.text) << name;
        // Loading must not rewrite the file, not even with the same bytes in another form.
        EXPECT_EQ(ReadFile(kDataFile), file) << "reading leaves the file as it was";
    }
    struct stat st {};
    // stat follows the path as written; masking with 07777 drops the file-type bits and leaves
    // only the permission bits.
    ASSERT_EQ(::stat(PrefsPath(kDataFile).toLocal8Bit().constData(), &st), 0);
    // Only the owner may read and write the data file.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A save must not leave a second file behind in the folder.
    EXPECT_EQ(FolderEntries(), QStringList{kDataFile}) << "no temporary file remains";
}

TEST(StoreData, DamagedDataFilesGiveADefinedText) {
    struct Case {
        const char* what;
        QByteArray file;
        QString expected;
    };
    // One replacement character, which stands for bytes that are not valid UTF-8.
    const QString bad(QChar::ReplacementCharacter);
    // Expected texts follow from dropping three decoded characters, whatever they are. "no final
    // line end" holds eight characters (a to f and two line ends) and keeps the first five.
    // "decodes to zero bytes" turns three key bytes into three NUL characters.
    for (const Case& c : {
             // Fewer than the three characters every written file holds.
             Case{"empty", QByteArray(), ""},
             Case{"one line end", "\n", ""},
             Case{"one byte", "x", ""},
             Case{"one high byte", "\xFF", ""},
             Case{"two characters", Xor("\n") + "\n", ""},
             Case{"two line ends, no final one", Xor("\n\n"), ""},
             Case{"one character cut short, and the line end", Xor("\xE2\x82") + "\n", ""},
             // Three or more: the text and the three the writer adds.
             Case{"three characters", Xor("\n\n") + "\n", ""},
             Case{"four characters", Xor("a\n\n") + "\n", "a"},
             Case{"five characters", Xor("ab\n\n") + "\n", "ab"},
             Case{"no final line end", Xor("abcdef\n\n"), "abcde"},
             Case{"decodes to zero bytes", "\xC9\xC9\xC9\xC3\xC3\n", QString(3, QChar(0))},
             Case{"invalid byte inside",
                  Xor("ab\xFF"
                      "cd\n\n") +
                      "\n",
                  "ab" + bad + "cd"},
         }) {
        // Each case must give exactly its text, with no exception thrown and no empty text in
        // place of the rest.
        EXPECT_EQ(Module1::DecodeData(c.file), c.expected) << c.what;
    }

    // A character cut short: whatever stands for the broken bytes, the text before it stays,
    // and the line ends written after it are dropped.
    const QString cut = Module1::DecodeData(Xor("ab\xE2\x82\n\n") + "\n");
    // At least "ab" plus one character standing for the cut bytes.
    ASSERT_GE(cut.size(), 3);
    EXPECT_TRUE(cut.startsWith("ab"));
    for (QChar ch : cut.mid(2)) EXPECT_EQ(ch, QChar::ReplacementCharacter);

    // Random bytes, with and without the final line end.
    for (quint32 seed : {1u, 2u, 3u}) {
        // One length ending in a line end and one without, so the decoder is exercised with and
        // without its usual last byte.
        for (const QByteArray& junk : {Junk(4096, seed), Junk(4095, seed) + "\n"}) {
            const QString text = Module1::DecodeData(junk);
            // Decoding the same bytes twice must give the same text.
            EXPECT_EQ(Module1::DecodeData(junk), text);
            // Every character needs at least one byte and three characters are dropped, so the
            // count of characters, as Len gives it, stays at or below the size minus three.
            EXPECT_LE(Text::Len(text), junk.size() - 3);
        }
    }
}

TEST(StoreData, DamagedDataFileOpensTheEditorWithWhatItDecodesTo) {
    Launch();
    const auto editor = Window2::Instance();
    // Random bytes with a fixed seed, so a failure repeats on every run.
    const QByteArray junk = Junk(2048, 11);
    WriteFile(kDataFile, junk);
    editor->EditField1()->SetText("before");
    Module1::getPlistData();
    // The text loaded from the random bytes replaces what the field held before.
    EXPECT_NE(editor->EditField1()->Text(), "before");
    // Loading a damaged file leaves its bytes in place.
    EXPECT_EQ(ReadFile(kDataFile), junk);
    WriteFile(kDataFile, QByteArray());
    Module1::getPlistData();
    // An empty file gives an empty field, as in the "empty" case of the decoding test.
    EXPECT_EQ(editor->EditField1()->Text(), "");
}

TEST(StorePassword, EncodedFourTimesAndDecodedBack) {
    struct Case {
        QString password;
        QByteArray stored;  // computed independently
    };
    for (const Case& c : {
             // Eight and nine characters are stored as 32 base64 characters, and ten to twelve as
             // 44. These match the four-pass lengths checked in the text function tests.
             Case{"Secret12", "VmpKC7AbEvFXbtJLQJyIQ9TvCdKAJF97"},
             Case{"Secret123", "VmdVR8WjInJBscGODWjCY4OdMtZGCm40"},
             Case{"Secret1234", "VmcLF7VeYaXLllDNTCxUL5PiUwVGjWYcNgSrBQCWJRz="},
             Case{"abcdefghijkl", "VjFaa1MyRnNjRWhXYlRGaFRXMW9kMWxYTVRCamR6MDk="},
             // The field takes ASCII only, but a file holding more is read
             // as it is written: UTF-8.
             Case{QString::fromUtf8("Schl\xC3\xBCssel1"), "VmxSS1QySXlTazVVZW1ocVRUQTFjMWxyVWtaUVVUMDk="},
         }) {
        const std::string name = c.password.toStdString();
        // The encoding carries no line end of its own; the decoder must accept none, a "\n" or a
        // "\r\n".
        EXPECT_EQ(Module1::EncodePassword(c.password), c.stored) << name;
        EXPECT_EQ(Module1::DecodePassword(c.stored + "\n"), c.password) << name;
        EXPECT_EQ(Module1::DecodePassword(c.stored), c.password) << name;
        EXPECT_EQ(Module1::DecodePassword(c.stored + "\r\n"), c.password) << name;
    }
}

TEST(StorePassword, DamagedFilesNeverDecodeToThePassword) {
    const QString password = QStringLiteral("Secret123");
    // The stored form of the password, which the damaged files below are cut from or built on.
    const QByteArray stored = Module1::EncodePassword(password);
    QByteArray firstChanged = stored;
    // Changes a single character of the outermost pass.
    firstChanged[0] = 'W';
    // One more pass on top of the stored form. Four decodings then leave the password's
    // single-pass base64, which may well be letters and digits of a password's length.
    QByteArray fiveTimes = Text::EncodeBase64(stored, 76);
    struct Case {
        const char* what;
        QByteArray file;
        bool mayLookLikeAPassword;
    };
    for (const Case& c : {
             Case{"empty", QByteArray(), false},
             Case{"a line end", "\n", false},
             Case{"two line ends", "\n\n", false},
             Case{"fill only", "====\n", false},
             Case{"no base64 at all", QByteArray("!!!!\x00\xff garbage\n", 15), false},
             Case{"junk", Junk(4096, 5), false},
             Case{"last four characters cut", stored.chopped(4) + "\n", true},  // "Secret12"
             Case{"half of it", stored.left(16) + "\n", false},
             Case{"first character changed", firstChanged + "\n", false},
             Case{"three passes", Text::DecodeBase64(stored) + "\n", false},
             Case{"five passes", fiveTimes + "\n", true},
         }) {
        const QString decoded = Module1::DecodePassword(c.file);
        // Equals ignores case, so even a decoding that differs from the password only in case
        // fails here.
        EXPECT_FALSE(Text::Equals(password, decoded)) << c.what;
        if (!c.mayLookLikeAPassword) {
            // For these files the decoded text must not even pass for a password of 8 to 12
            // letters and digits.
            EXPECT_FALSE(CouldBeAPassword(decoded)) << c.what << ": " << decoded.toStdString();
        }
    }
}

TEST(StoreResetAll, DeletesOnlyThePasswordAndDataFiles) {
    const QByteArray winSize = "600\n500\n";
    const QByteArray fontSize = "16\n";
    const QByteArray other = "not ours\n";
    // All four combinations are run, including neither file being present, where Reset All must
    // still finish and touch nothing else.
    for (bool withPassword : {false, true}) {
        for (bool withData : {false, true}) {
            WriteFile(kWinSize, winSize);
            WriteFile(kFontSize, fontSize);
            // A name that begins with the data file's name; deletion must match whole names only.
            WriteFile("tindrel.plist~", other);
            if (withPassword) WriteFile(kPasswordFile, Module1::EncodePassword("Secret123") + "\n");
            if (withData) WriteFile(kDataFile, DataFileFor("my notes"));
            Module1::ResetAll();
            const std::string which = std::string(withPassword ? "password " : "") + (withData ? "data" : "");
            // The entries are compared in name order; the two deleted names are gone in every
            // combination.
            EXPECT_EQ(FolderEntries(), (QStringList{"tindrel.plist~", kFontSize, kWinSize})) << which;
            EXPECT_EQ(ReadFile(kWinSize), winSize) << which;
            EXPECT_EQ(ReadFile(kFontSize), fontSize) << which;
            EXPECT_EQ(ReadFile("tindrel.plist~"), other) << which;
        }
    }
}

// Password and data files that are symbolic links into another folder, as a
// dotfile manager keeps them: the store writes the files the links lead to,
// and Reset All deletes those files and the links, and nothing else there.
TEST(StoreResetAll, DeletesTheFilesLinkedInAndTheLinks) {
    Launch();
    const auto editor = Window2::Instance();
    ASSERT_TRUE(editor);
    struct Case {
        const char* what;
        // Worked out from the preferences folder, because the system resolves a relative link
        // target from the folder that holds the link.
        bool relative;  // the link names its target relative to the folder
        bool chained;   // the link leads to a link there, which leads to the file
    };
    for (const Case& c : {Case{"absolute links", false, false}, Case{"relative links", true, false},
                          Case{"a link to a link", false, true}}) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, removed when the loop body ends.
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        const QString kept = elsewhere.filePath("kept.txt");
        QFile other(kept);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("not ours\n") == 9);
        other.close();
        // The names expected in the other folder, collected as they are made and then sorted for
        // the comparison.
        QStringList inElsewhere{"kept.txt"};
        for (const QString& name : {kPasswordFile, kDataFile}) {
            const QString target = elsewhere.filePath(name);
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name == kPasswordFile ? PasswordFileFor("Secret123") : DataFileFor("the old note"));
            file.close();
            inElsewhere << name;
            QString linked = target;
            if (c.chained) {
                linked = elsewhere.filePath(name + ".link");
                ASSERT_TRUE(QFile::link(target, linked));
                inElsewhere << name + ".link";
            }
            if (c.relative) linked = QDir(PrefsPath(QString())).relativeFilePath(linked);
            // ::symlink stores the target text exactly as given, relative or absolute.
            ASSERT_EQ(::symlink(QFile::encodeName(linked).constData(), QFile::encodeName(PrefsPath(name)).constData()),
                      0);
        }
        inElsewhere.sort();
        ASSERT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  inElsewhere);

        // A save goes through the link to its file.
        editor->EditField1()->SetText("the new note");
        Module1::savePlistData();
        // The save wrote through the link; the link was not replaced by a plain file.
        EXPECT_TRUE(QFileInfo(PrefsPath(kDataFile)).isSymLink());
        QFile data(elsewhere.filePath(kDataFile));
        ASSERT_TRUE(data.open(QIODevice::ReadOnly));
        EXPECT_EQ(data.readAll(), DataFileFor("the new note"));
        data.close();

        Module1::ResetAll();
        // Both links are gone from the preferences folder.
        EXPECT_EQ(FolderEntries(), QStringList{});
        // The target files and any intermediate links are gone, and only the unrelated file
        // remains.
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"kept.txt"});
    }
}

namespace {

QByteArray ReadPath(const QString& path) {
    QFile file(path);
    // "(none)" stands in for a missing file, so an equality check against the expected content
    // fails and shows why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void MakeLink(const QString& target, const QString& link) {
    // An ASSERT in a void helper only returns from the helper, so the calling test goes on after a
    // failed link.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

}  // namespace

// A dotfile manager's layout: the preferences folder is a relative link to
// a folder elsewhere, and the files in it relative links from there. The
// system reads each relative link from the real folder that holds it; read
// as text, "../notes" would lead from the linked folder's name to a decoy
// beside it. The note is read, saved and reset where the system finds it,
// and the decoys are never touched.
TEST(StoreFiles, LinksAreFollowedAsTheSystemFollowsThem) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    for (const char* folder : {"home", "real/config", "real/notes", "home/notes"}) ASSERT_TRUE(top.mkpath(folder));
    // From home, "../real/config" resolves to real/config; the system reads it from the folder
    // that holds the link.
    MakeLink("../real/config", top.filePath("home/.config"));
    const QByteArray decoy = "another program's file\n";
    for (const QString& name : {kPasswordFile, kDataFile}) {
        // Resolved from real/config this leads to real/notes. Read as text from home/.config it
        // would lead to home/notes, where the decoys are.
        MakeLink("../notes/" + name, top.filePath("real/config/" + name));
        QFile file(top.filePath("home/notes/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(decoy) == decoy.size());
    }
    const QString note = top.filePath("real/notes/" + kDataFile);
    const QString password = top.filePath("real/notes/" + kPasswordFile);
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DataFileFor("the real note"));
    }
    // Set before Launch, so the store finds its folder through the linked home/.config.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(top.filePath("home/.config")));
    const auto decoysUntouched = [&] {
        for (const QString& name : {kPasswordFile, kDataFile})
            EXPECT_EQ(ReadPath(top.filePath("home/notes/" + name)), decoy) << name.toStdString();
    };

    Launch();
    const auto editor = Window2::Instance();
    ASSERT_TRUE(editor);
    // The note written in real/notes must be what arrives in the field.
    Module1::getPlistData();
    EXPECT_EQ(editor->EditField1()->Text(), "the real note");

    editor->EditField1()->SetText("the new note");
    Module1::savePlistData();
    // The password file is written from MyKey, so it is set first.
    Module1::MyKey = QStringLiteral("Secret123");
    Module1::savePlistCypher();
    EXPECT_EQ(ReadPath(note), DataFileFor("the new note"));
    EXPECT_EQ(ReadPath(password), PasswordFileFor("Secret123"));
    // Saving replaced the content behind the link and kept the link in real/config.
    EXPECT_TRUE(QFileInfo(top.filePath("real/config/" + kDataFile)).isSymLink()) << "the link stays a link";
    decoysUntouched();

    Module1::ResetAll();
    EXPECT_FALSE(QFileInfo::exists(note));
    EXPECT_FALSE(QFileInfo::exists(password));
    // Reset All removed the links in real/config as well as the files they led to.
    EXPECT_EQ(QDir(top.filePath("real/config")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{});
    decoysUntouched();
}

// Links that lead to no file keep the system's plain reasons, for a read and
// for a write alike: a link to a folder, a link whose target's folder is not
// there, and a loop of links. A write leaves the link as it was.
TEST(StoreFiles, LinksThatLeadToNoFileAreToldPlainly) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString link = PrefsPath(kDataFile);
    struct Case {
        const char* what;
        std::function<void()> make;
        QString readReason, writeReason;
    };
    const QString folder = elsewhere.filePath("a folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString missing = elsewhere.filePath("gone/tindrel.plist");
    // The system's own wording for a loop of links and for a missing file, in the local encoding.
    const QString loop = QString::fromLocal8Bit(std::strerror(ELOOP));
    const QString noFile = QString::fromLocal8Bit(std::strerror(ENOENT));
    QSaveFile toFolder(folder);
    // Without the direct-write fallback, the failed open reports the same reason a save would.
    toFolder.setDirectWriteFallback(false);
    ASSERT_FALSE(toFolder.open(QIODevice::WriteOnly));
    QSaveFile toMissing(missing);
    toMissing.setDirectWriteFallback(false);
    ASSERT_FALSE(toMissing.open(QIODevice::WriteOnly));
    // An empty read reason means only that the message repeats what QFile reports, as for a link
    // to a folder.
    const Case cases[] = {
        {"a link to a folder", [&] { MakeLink(folder, link); }, QString(), toFolder.errorString()},
        {"a dangling link", [&] { MakeLink(missing, link); }, noFile, toMissing.errorString()},
        {"a loop of links",
         [&] {
             // Two links naming each other, relative to the preferences folder, form a loop the
             // system refuses to follow.
             MakeLink(kDataFile + ".other", link);
             MakeLink(kDataFile, PrefsPath(kDataFile + ".other"));
         },
         loop, loop},
    };
    Launch();
    // The preferences folder must exist before the links are made in it.
    ASSERT_TRUE(QDir().mkpath(PrefsPath(QString())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Links left by the previous case are removed, so each case starts from an empty folder.
        for (const QString& entry : FolderEntries()) QFile::remove(PrefsPath(entry));
        c.make();
        QFile probe(link);
        // The reason QFile gives for the same path, which the thrown message must quote word for
        // word.
        const QString readReason = probe.open(QIODevice::ReadOnly) ? QString() : probe.errorString();
        const auto message = [&](const char* action, const QString& reason) {
            return QStringLiteral("Could not %1 the file \"%2\": %3.").arg(action, link, reason).toStdString();
        };
        try {
            TextInputStream in = SpecialFolder::Preferences().Child(kDataFile).OpenAsTextFile();
            (void)in.ReadAll();
            // Reached only if no FileError was thrown.
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), message("read", readReason));
            if (!c.readReason.isEmpty()) { EXPECT_EQ(readReason, c.readReason); }
        }
        try {
            Module1::savePlistData();
            ADD_FAILURE() << "written";
        } catch (const FileError& e) { EXPECT_EQ(e.what(), message("write", c.writeReason)); }
        // A failed write leaves the link, the folder it leads to and the missing target as they
        // were.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}
