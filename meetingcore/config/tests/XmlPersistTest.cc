/*
 * Exercises the XML settings store and its password cipher on real files under a temporary home,
 * checking many results both through the store and through xmllint. Most tests follow one path:
 * Init loads or creates the file, CreateKey or OpenKey selects a section, writes change the tree
 * in memory, and CloseKey saves it. Where persistence matters, the file is read directly or by a
 * second store object, so a value held only in memory cannot pass for a saved one. The fixture
 * sets up a fresh home for each test, so the settings file and key file are shared within a test
 * but not between tests. Failed and interrupted saves come from a subclass that replaces the step
 * writing bytes to a descriptor.
 */
#include "meetingcore/config/XmlPersist.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "framecore/zarivuve/tests/TiXmlParseWatch.h"
#include "meetingcore/config/tests/ConfigTestSupport.h"

using namespace conftest;

namespace {

class XmlPersistTest : public TempHome {};

// A store whose writes fail (or die) on demand.
class FaultyPersist : public CXmlPersist {
public:
    // Normal is the default so that Init can create or load the file undisturbed; the tests switch
    // to another mode only after Init has succeeded.
    enum class Mode { Normal, Fail, DieHalfWay };
    Mode mode = Mode::Normal;

protected:
    // The store sends its file data through this virtual call, so overriding it injects the fault
    // inside a real save. Returning false is what makes CloseKey report failure.
    bool WriteFileData(int fd, const std::string& data) override {
        if (mode == Mode::Normal) return CXmlPersist::WriteFileData(fd, data);
        if (mode == Mode::Fail) {
            // As a full disk: part of the data, then an error.
            (void)!write(fd, data.data(), data.size() / 2);
            // The half write above may well succeed and leave errno untouched, so the error is set
            // by hand for code that looks at it after the false return.
            errno = ENOSPC;
            return false;
        }
        (void)!write(fd, data.data(), data.size() / 2);
        // SIGKILL cannot be caught or blocked, so no destructor or cleanup code runs and the disk
        // stays as it was at this moment. The return after it only satisfies the signature.
        raise(SIGKILL);
        return false;
    }
};

}  // namespace

TEST_F(XmlPersistTest, InitWithoutFileCreatesDeclarationAndEmptyRootAtOnce) {
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    // Checked while the store is still open and before any CloseKey: Init itself must put the file
    // on disk.
    ASSERT_TRUE(Exists(file_));
    EXPECT_TRUE(XmlLintAccepts(file_));
    EXPECT_EQ(XPathCount(file_, "/Root"), 1);
    EXPECT_EQ(XPathCount(file_, "/Root/*"), 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The
    // closing "?>" is left out of the compared text, so further declaration attributes would be
    // accepted.
    EXPECT_EQ(ReadFile(file_).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
}

TEST_F(XmlPersistTest, OpenKeyNeverCreatesCreateKeyDoes) {
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    EXPECT_FALSE(x.OpenKey("System"));
    EXPECT_FALSE(x.OpenKey(nullptr));
    // The file is examined after Release, so a section that OpenKey had added in memory would also
    // be noticed if closing the store saved it.
    x.Release();
    EXPECT_EQ(XPathCount(file_, "/Root/System"), 0);

    ASSERT_TRUE(x.Init(data_.c_str()));
    EXPECT_TRUE(x.CreateKey("System"));
    EXPECT_TRUE(x.CloseKey());
    EXPECT_EQ(XPathCount(file_, "/Root/System"), 1);
    // CloseKey ends the section, not the store: another section can be opened without a new Init.
    EXPECT_TRUE(x.OpenKey("System"));
}

TEST_F(XmlPersistTest, IntegersAreSignedDecimalAndNarrowedOnRead) {
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("Numbers"));
    // The braced fixed-width types select the overload under test. The 32-bit value passes through
    // a signed type, so 0xFFFFFFFF is stored as "-1", while 65535 fits and stays as it is.
    x.WriteValue("U32Max", uint32_t{0xFFFFFFFF});
    x.WriteValue("U16Max", uint16_t{65535});
    x.WriteValue("Flag", int8_t{1});
    x.WriteValue("Negative", int32_t{-5});
    ASSERT_TRUE(x.CloseKey());
    EXPECT_EQ(XPathString(file_, "/Root/Numbers/U32Max"), "-1");
    EXPECT_EQ(XPathString(file_, "/Root/Numbers/U16Max"), "65535");
    EXPECT_EQ(XPathString(file_, "/Root/Numbers/Flag"), "1");
    EXPECT_EQ(XPathString(file_, "/Root/Numbers/Negative"), "-5");

    // Hand-edited texts, read as the C library's decimal conversion does.
    WriteFile(file_,
              "<?xml version=\"1.0\"?><Root><N><Big>70000</Big><F>257</F><Trail>12abc</Trail>"
              "<Word>abc</Word><Empty/><Max>4294967295</Max></N></Root>");
    // Init on a store that is already initialised loads the file afresh, so the hand-written text
    // replaces the tree left from the first half.
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.OpenKey("N"));
    uint16_t u16 = 0;
    int8_t i8 = 0;
    int32_t i32 = 7;
    uint32_t u32 = 0;
    EXPECT_TRUE(x.ReadValue("Big", u16));
    // Narrowing keeps the low 16 bits: 70000 - 65536 = 4464. In the same way 257 read into eight
    // bits leaves 1.
    EXPECT_EQ(u16, 70000 % 65536);
    EXPECT_TRUE(x.ReadValue("F", i8));
    EXPECT_EQ(i8, 1);
    EXPECT_TRUE(x.ReadValue("Trail", i32));
    EXPECT_EQ(i32, 12);
    // A true result means that the element has text, not that the text is a number: "abc" has no
    // leading digits, so the read succeeds and gives 0.
    EXPECT_TRUE(x.ReadValue("Word", i32));
    EXPECT_EQ(i32, 0);
    EXPECT_TRUE(x.ReadValue("Max", u32));
    // The text lies above the signed 32-bit range; a conversion clamped to that range would give
    // 2147483647 here.
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    // The read of "Word" left 0 behind, so the default is set again before checking that failed
    // reads do not touch it.
    i32 = 7;
    EXPECT_FALSE(x.ReadValue("Empty", i32));  // no text: the caller's default stays
    EXPECT_FALSE(x.ReadValue("Missing", i32));
    EXPECT_EQ(i32, 7);
}

TEST_F(XmlPersistTest, ASettingsFileCutInsideACharacterIsMovedAsideWithoutAReadPastIt) {
    // The last byte, C3, starts a two-byte UTF-8 character whose second byte is absent, so a
    // parser that trusts the lead byte would step beyond the end of the text.
    const std::string cut = "<?xml version=\"1.0\"?><Root><Login><LastUserName>al\xC3";
    WriteFile(file_, cut);
    // Created before Init, because the parse to be observed happens inside Init.
    zarivuvetest::TiXmlParseWatch watch;
    CXmlPersist x;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(x.Init(data_.c_str()));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(watch.Unpadded(), 0);
    // Without at least one observed parse, the zero above would also hold if the watch had seen
    // nothing at all.
    EXPECT_GE(watch.Parses(), 1);
    EXPECT_NE(log.find("moved aside"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(file_ + ".bad"), cut);
}

TEST_F(XmlPersistTest, ValueReadsBackBeforeTheFileIsSaved) {
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("S"));
    x.WriteValue("A", int32_t{42});
    x.WriteStringValueA("T", "text");
    int32_t a = 0;
    std::string t;
    EXPECT_TRUE(x.ReadValue("A", a));
    EXPECT_TRUE(x.ReadStringValueA("T", t));
    EXPECT_EQ(a, 42);
    EXPECT_EQ(t, "text");
    // The section is absent from the file at this point, so the values read above can only have
    // come from the tree in memory.
    EXPECT_EQ(XPathCount(file_, "/Root/S"), 0);  // not yet written
    ASSERT_TRUE(x.CloseKey());
    EXPECT_EQ(XPathString(file_, "/Root/S/A"), "42");
}

TEST_F(XmlPersistTest, ReadsAndWritesNeedAnOpenSection) {
    CXmlPersist x;
    // The starting values 3 and "keep" act as markers: every refused read must leave the caller's
    // variable alone.
    int32_t v = 3;
    std::string s = "keep";
    EXPECT_FALSE(x.OpenKey("S"));  // closed store
    EXPECT_FALSE(x.ReadValue("A", v));
    ASSERT_TRUE(x.Init(data_.c_str()));
    // Init alone is not enough; with the store open but no section selected, reads still fail.
    EXPECT_FALSE(x.ReadValue("A", v));
    EXPECT_FALSE(x.ReadStringValueA("A", s));
    EXPECT_FALSE(x.ReadPassword("A", s));
    x.WriteValue("A", int32_t{1});  // ignored
    x.WriteStringValueA("B", "x");
    EXPECT_FALSE(x.WritePassword("C", "secret"));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(s, "keep");
    x.Release();
    // Read after Release, so the ignored writes have left nothing under the root even once the
    // store is closed.
    EXPECT_EQ(XPathCount(file_, "/Root/*"), 0);
    uint8_t bin[4];
    uint32_t size = sizeof(bin);
    EXPECT_FALSE(x.ReadBinaryValue("B", bin, size));
}

// Every text reaches the file as well-formed XML and reads back unchanged,
// both through the store and through an independent parser (libxml2); what
// XML cannot hold becomes U+FFFD.
TEST_F(XmlPersistTest, TextsRoundTripExactlyAndTheFileStaysWellFormed) {
    // U+FFFD as UTF-8 bytes. Each bad byte is replaced separately, so FF FE yields two of them.
    // The control character's literal is split in two because \x takes every hex digit that
    // follows, and "\x01b" would be the single character 1B.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        std::string back;
    } cases[] = {
        {"markup", "<b>&amp;</b>", "<b>&amp;</b>"},
        {"char ref look-alike", "&#xZZ; &#x41;", "&#xZZ; &#x41;"},
        {"quotes", "say \"hi\" 'there'", "say \"hi\" 'there'"},
        {"leading spaces", "  lead", "  lead"},
        {"trailing spaces", "trail  ", "trail  "},
        {"inner run", "a   b", "a   b"},
        {"only spaces", "   ", "   "},
        {"only white space", " \t\n ", " \t\n "},
        {"tab and newline", "tab\there\nline\r\n", "tab\there\nline\r\n"},
        {"utf-8", "Grüße 中文 😀", "Grüße 中文 😀"},
        {"control char",
         std::string("a\x01"
                     "b"),
         "a" + R + "b"},
        {"invalid utf-8", std::string("x\xff\xfey"), "x" + R + R + "y"},
        {"cdata end", "]]> and ]]", "]]> and ]]"},
    };
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("Texts"));
    // Elements are named T0, T1 and so on by index, since the descriptions contain spaces and
    // could not serve as element names.
    for (size_t i = 0; i < std::size(cases); ++i)
        x.WriteStringValueA(("T" + std::to_string(i)).c_str(), cases[i].text.c_str());
    ASSERT_TRUE(x.CloseKey());
    ASSERT_TRUE(XmlLintAccepts(file_));

    // A fresh store must parse the saved file, so this checks the escaping on disk and not the
    // strings still held by the first store.
    CXmlPersist y;
    ASSERT_TRUE(y.Init(data_.c_str()));
    ASSERT_TRUE(y.OpenKey("Texts"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string name = "T" + std::to_string(i);
        std::string got;
        EXPECT_TRUE(y.ReadStringValueA(name.c_str(), got)) << cases[i].what;
        EXPECT_EQ(got, cases[i].back) << cases[i].what;
        // XML parsers turn a literal carriage return and newline into one newline, so the "\r\n"
        // case passes only if the carriage return is written as a character reference. XPathString
        // strips just the one newline xmllint adds, so the text's own final newline is still
        // compared.
        EXPECT_EQ(XPathString(file_, "/Root/Texts/" + name), cases[i].back) << cases[i].what;
    }
}

TEST_F(XmlPersistTest, TextReadsAreTerminatedAndCutAtCharacterBoundaries) {
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("S"));
    x.WriteStringValueA("Short", "abcd\xC3\xA9");  // "abcdé", 6 bytes
    // 254 + 3 = 257 bytes. The read into a std::string has a limit too, and it drops the whole
    // three-byte character instead of keeping a part of it, which leaves 254.
    x.WriteStringValueA("Long", (std::string(254, 'a') + "\xE4\xB8\xAD").c_str());

    char buf[6];
    memset(buf, 'Z', sizeof(buf));
    // On entry the size is the buffer's capacity with the terminator, on return the length of the
    // text. Of 6 bytes 5 are left for text; "abcd" takes 4 and the next character needs 2, so the
    // result is 4.
    uint32_t size = sizeof(buf);
    ASSERT_TRUE(x.ReadStringValueA("Short", buf, size));
    EXPECT_EQ(size, 4u);  // the two-byte "é" does not fit before the terminator
    EXPECT_STREQ(buf, "abcd");
    // The buffer was filled with 'Z', so a zero in the last byte, beyond the terminator at index
    // 4, was put there by the read.
    EXPECT_EQ(buf[5], '\0');

    std::string s;
    ASSERT_TRUE(x.ReadStringValueA("Long", s));
    EXPECT_EQ(s, std::string(254, 'a'));

    // With no room even for the terminator the read must fail rather than report an empty text.
    size = 0;
    EXPECT_FALSE(x.ReadStringValueA("Short", buf, size));
}

TEST_F(XmlPersistTest, WideTextsConvertThroughUtf8) {
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("W"));
    x.WriteStringValueW("Name", L"Grüße 中");
    x.WriteStringValueW("TooLong", std::wstring(400, L'中').c_str());  // 1200 bytes of UTF-8
    x.WriteStringValueA("Empty", "");
    ASSERT_TRUE(x.CloseKey());
    EXPECT_EQ(XPathString(file_, "/Root/W/Name"), "Grüße 中");
    // A wide text that is too long is dropped entirely: no shortened value and no empty element
    // reach the file.
    EXPECT_EQ(XPathCount(file_, "/Root/W/TooLong"), 0);

    ASSERT_TRUE(x.OpenKey("W"));
    std::wstring w;
    EXPECT_TRUE(x.ReadStringValueW("Name", w));
    EXPECT_EQ(w, L"Grüße 中");
    // An element without text counts as having no value for the wide read, unlike a blank
    // password, which reads successfully.
    EXPECT_FALSE(x.ReadStringValueW("Empty", w));
    wchar_t small[4];
    // The capacity is counted in wchar_t elements, not bytes: 4 elements hold 3 characters and the
    // terminator. Passing sizeof(small) would overstate the room.
    uint32_t size = 4;
    EXPECT_TRUE(x.ReadStringValueW("Name", small, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::wstring(small), L"Grü");
}

TEST_F(XmlPersistTest, UnknownElementsAreKeptAndWrittenBack) {
    WriteFile(file_,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Extra kind=\"a&amp;b\"><Child>t</Child>"
              "<Child>u</Child></Extra><!-- note --><System><Language>3</Language><Future>9</Future>"
              "</System></Root>");
    CXmlPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("System"));
    // Only this one value changes. The attribute, the repeated children, the comment and the
    // unknown sibling must survive the save, so the store has to rewrite the tree it loaded and
    // not just the settings it knows.
    x.WriteValue("Language", uint16_t{5});
    ASSERT_TRUE(x.CloseKey());
    ASSERT_TRUE(XmlLintAccepts(file_));
    EXPECT_EQ(XPathString(file_, "/Root/System/Language"), "5");
    EXPECT_EQ(XPathString(file_, "/Root/System/Future"), "9");
    EXPECT_EQ(XPathString(file_, "/Root/Extra/@kind"), "a&b");
    EXPECT_EQ(XPathString(file_, "/Root/Extra/Child[2]"), "u");
    EXPECT_EQ(XPathString(file_, "/Root/comment()"), " note ");
}

TEST_F(XmlPersistTest, UnparsableFileIsMovedAsideNotOverwritten) {
    // The last case is well-formed XML with a different root element, so being parsable is not
    // enough for a file to be accepted.
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"truncated", "<?xml version=\"1.0\"?>\n<Root><Login><LastUserName>al"},
        {"empty", ""},
        {"another document", "<?xml version=\"1.0\"?><Settings><A>1</A></Settings>"},
    };
    for (const auto& c : cases) {
        WriteFile(file_, c.content);
        // Removes the copy left by the previous case, so the comparison below cannot pass on an
        // old file. On the first round there is nothing to remove, which is not an error.
        std::filesystem::remove(file_ + ".bad");
        CXmlPersist x;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(x.Init(data_.c_str())) << c.what;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("moved aside"), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(ReadFile(file_ + ".bad"), c.content) << c.what;
        // After the move a usable empty settings file must already stand in the old place, without
        // waiting for a save.
        EXPECT_TRUE(XmlLintAccepts(file_)) << c.what;
        EXPECT_EQ(XPathCount(file_, "/Root/*"), 0) << c.what;
    }
}

TEST_F(XmlPersistTest, FailedSaveKeepsThePreviousFileAndTheChange) {
    {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        ASSERT_TRUE(x.CreateKey("S"));
        x.WriteValue("A", int32_t{1});
        ASSERT_TRUE(x.CloseKey());
    }
    const std::string before = ReadFile(file_);

    FaultyPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    ASSERT_TRUE(x.CreateKey("S"));
    x.WriteValue("A", int32_t{2});
    // Switched on only now, so that Init and the change in memory succeed and the save alone
    // fails.
    x.mode = FaultyPersist::Mode::Fail;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(x.CloseKey());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(file_), before);
    // A failed save must also clear away its temporary file, not just spare the real one.
    EXPECT_FALSE(Exists(file_ + ".tmp"));

    // The change stays pending: the next close writes it, with no new write.
    x.mode = FaultyPersist::Mode::Normal;
    ASSERT_TRUE(x.OpenKey("S"));
    EXPECT_TRUE(x.CloseKey());
    // No WriteValue came between the two closes, so the 2 can only come from the change kept in
    // memory after the failure.
    EXPECT_EQ(XPathString(file_, "/Root/S/A"), "2");
}

// Every sign-in saves the settings again, mostly unchanged: a file that holds them already is not
// written (the store's writes fail here, so any write would show).
TEST_F(XmlPersistTest, SaveOfUnchangedSettingsWritesNothing) {
    {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        ASSERT_TRUE(x.CreateKey("S"));
        x.WriteValue("A", int32_t{1});
        ASSERT_TRUE(x.CloseKey());
    }
    const std::string before = ReadFile(file_);
    FaultyPersist x;
    ASSERT_TRUE(x.Init(data_.c_str()));
    x.mode = FaultyPersist::Mode::Fail;
    ASSERT_TRUE(x.OpenKey("S"));
    // Writes the value the file already holds. The close succeeds although every write would fail,
    // which shows that setting a value does not by itself cause a save.
    x.WriteValue("A", int32_t{1});
    EXPECT_TRUE(x.CloseKey());
    EXPECT_EQ(ReadFile(file_), before);
    // A change is written.
    ASSERT_TRUE(x.OpenKey("S"));
    x.WriteValue("A", int32_t{2});
    testing::internal::CaptureStderr();
    // This failure proves that the fault was really armed, so the success above means that no
    // write was tried.
    EXPECT_FALSE(x.CloseKey());
    testing::internal::GetCapturedStderr();
    x.mode = FaultyPersist::Mode::Normal;
    ASSERT_TRUE(x.OpenKey("S"));
    EXPECT_TRUE(x.CloseKey());
    EXPECT_EQ(XPathString(file_, "/Root/S/A"), "2");
}

TEST_F(XmlPersistTest, SaveKilledHalfWayLeavesThePreviousFile) {
    {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        ASSERT_TRUE(x.CreateKey("S"));
        x.WriteStringValueA("Name", "before");
        ASSERT_TRUE(x.CloseKey());
    }
    const std::string before = ReadFile(file_);

    // The save runs in a child process because the kill ends the whole process; parent and child
    // use the same settings file through the inherited paths.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FaultyPersist x;
        // _exit leaves at once, so the child does not run the test framework's reporting or flush
        // output buffers copied from the parent. Code 3 means that the setup failed, 4 that the
        // close returned.
        if (!x.Init(data_.c_str()) || !x.CreateKey("S")) _exit(3);
        x.WriteStringValueA("Name", std::string(20000, 'n').c_str());
        x.mode = FaultyPersist::Mode::DieHalfWay;
        x.CloseKey();
        _exit(4);  // not reached
    }
    int status = 0;
    // The child must have ended before the file is examined, otherwise the checks below could run
    // ahead of its save.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(ReadFile(file_), before);
    EXPECT_TRUE(XmlLintAccepts(file_));
    CXmlPersist y;
    ASSERT_TRUE(y.Init(data_.c_str()));
    ASSERT_TRUE(y.OpenKey("S"));
    std::string name;
    EXPECT_TRUE(y.ReadStringValueA("Name", name));
    EXPECT_EQ(name, "before");
    // The half-written temporary does not stand in the way of the next save.
    y.WriteStringValueA("Name", "after");
    EXPECT_TRUE(y.CloseKey());
    EXPECT_EQ(XPathString(file_, "/Root/S/Name"), "after");
}

TEST_F(XmlPersistTest, PasswordsAreStoredProtectedAndReadInClear) {
    const char* secret = "s3cr\xC3\xA9t pass";
    {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        ASSERT_TRUE(x.CreateKey("Login"));
        EXPECT_TRUE(x.WritePassword("UserPwd", secret));
        EXPECT_TRUE(x.WritePassword("Blank", ""));
        ASSERT_TRUE(x.CloseKey());
    }
    const std::string file = ReadFile(file_);
    // Only the plain ASCII start of the password is searched for, so it would be found even if the
    // accented letter had been written as a character reference.
    EXPECT_EQ(file.find("s3cr"), std::string::npos) << file;
    std::string stored = XPathString(file_, "/Root/Login/UserPwd");
    EXPECT_TRUE(CPasswordCipher::IsProtected(stored)) << stored;
    // A blank password is stored as empty text, not sealed, and still reads back as a success with
    // an empty result.
    EXPECT_EQ(XPathString(file_, "/Root/Login/Blank"), "");
    EXPECT_TRUE(XmlLintAccepts(file_));

    struct stat st;
    ASSERT_EQ(stat(keyFile_.c_str(), &st), 0) << keyFile_;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    CXmlPersist y;
    ASSERT_TRUE(y.Init(data_.c_str()));
    ASSERT_TRUE(y.OpenKey("Login"));
    std::string got;
    EXPECT_TRUE(y.ReadPassword("UserPwd", got));
    EXPECT_EQ(got, secret);
    // The variable still holds the first password here, so the blank read must actively clear it.
    EXPECT_TRUE(y.ReadPassword("Blank", got));
    EXPECT_EQ(got, "");
}

// The settings file holds sealed passwords: it is the user's only after
// every save, whether it is new, an older file of mode 644, or written under
// a permissive umask.
TEST_F(XmlPersistTest, TheSavedFileIsTheUsersOnly) {
    // EXPECT is used because a failed ASSERT executes a plain return, which does not compile in a
    // lambda that returns a value. The mask 07777 also covers the set-id and sticky bits.
    auto mode = [&] {
        struct stat st;
        EXPECT_EQ(stat(file_.c_str(), &st), 0) << file_;
        return st.st_mode & 07777;
    };
    // A failed ASSERT leaves only this lambda, not the test, so the mode checks that follow would
    // still run.
    auto save = [&] {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        ASSERT_TRUE(x.CreateKey("Login"));
        EXPECT_TRUE(x.WritePassword("UserPwd", "pw"));
        ASSERT_TRUE(x.CloseKey());
    };
    save();
    EXPECT_EQ(mode(), 0600u) << "a new file";
    ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
    save();
    EXPECT_EQ(mode(), 0600u) << "an older file of mode 644";
    // The umask belongs to the whole process, so it is restored right after the save, before the
    // check. The file is removed first so that the save has to create it under the open mask.
    const mode_t old = umask(0);
    std::filesystem::remove(file_);
    save();
    umask(old);
    EXPECT_EQ(mode(), 0600u) << "under umask 0";
}

TEST_F(XmlPersistTest, OlderPlainPasswordIsReadThenRewrittenProtected) {
    WriteFile(file_, "<?xml version=\"1.0\"?><Root><Login><UserPwd>old-plain</UserPwd></Login></Root>");
    {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        // The section is opened and read but nothing is written to it: reading an unprotected
        // password is enough to make the next CloseKey save it in sealed form.
        ASSERT_TRUE(x.OpenKey("Login"));
        std::string got;
        EXPECT_TRUE(x.ReadPassword("UserPwd", got));
        EXPECT_EQ(got, "old-plain");
        EXPECT_TRUE(x.CloseKey());
    }
    EXPECT_EQ(ReadFile(file_).find("old-plain"), std::string::npos);
    EXPECT_TRUE(CPasswordCipher::IsProtected(XPathString(file_, "/Root/Login/UserPwd")));
    CXmlPersist y;
    ASSERT_TRUE(y.Init(data_.c_str()));
    ASSERT_TRUE(y.OpenKey("Login"));
    std::string got;
    EXPECT_TRUE(y.ReadPassword("UserPwd", got));
    EXPECT_EQ(got, "old-plain");
}

TEST_F(XmlPersistTest, PasswordOfAnotherKeyIsNotRevealed) {
    {
        CXmlPersist x;
        ASSERT_TRUE(x.Init(data_.c_str()));
        ASSERT_TRUE(x.CreateKey("Login"));
        x.WritePassword("UserPwd", "secret");
        ASSERT_TRUE(x.CloseKey());
    }
    // remove returns true only if the file existed, so this also confirms that the key was stored
    // at this path.
    ASSERT_TRUE(std::filesystem::remove(keyFile_));  // the key is lost
    CXmlPersist y;
    ASSERT_TRUE(y.Init(data_.c_str()));
    ASSERT_TRUE(y.OpenKey("Login"));
    std::string got = "unchanged";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(y.ReadPassword("UserPwd", got));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "unchanged");
    // The failure may be logged, but the message must not contain the password.
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(XmlPersistTest, LooseKeyFileModeIsTightened) {
    CPasswordCipher first;
    std::string sealed;
    ASSERT_TRUE(first.Protect("pw", sealed));
    ASSERT_EQ(chmod(keyFile_.c_str(), 0644), 0);
    // A second cipher object has to take the key from the file, and it is this use that tightens
    // the mode; the first object was already in use before the chmod.
    CPasswordCipher second;
    std::string clear;
    testing::internal::CaptureStderr();
    EXPECT_EQ(second.Open(sealed, clear), CPasswordCipher::Reveal::Opened);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(clear, "pw");
    struct stat st;
    ASSERT_EQ(stat(keyFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Tampered text does not open.
    std::string tampered = sealed;
    // Swaps in 'B' if the character is 'A' and 'A' otherwise, so the text is sure to differ
    // whatever was there.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(second.Open(tampered, clear), CPasswordCipher::Reveal::Failed);
    // Text that carries the prefix but has no usable content is reported as Failed and not taken
    // for an older plain password.
    EXPECT_EQ(second.Open("qvsb1:!!", clear), CPasswordCipher::Reveal::Failed);
}
