// The INI text form: what a rewrite keeps, and how names are matched.
#include <gtest/gtest.h>

#include "config/ini_file.h"

namespace {

TEST(IniFile, KeepsWhatItDoesNotKnow) {
    IniFile f;
    f.Parse(
        "; hand-written\r\n"
        "[Other]\r\n"
        "custom = some value \r\n"
        "; note\r\n"
        "\r\n"
        "[Machine]\r\n"
        "bDacSound=0\r\n"
        "mine=1\r\n");
    f.Set("machine", "bDACSound", "1");  // in place, in the writer's spelling
    f.Set("Machine", "added", "2");
    f.Set("Disks", "DriveA", "a.st");
    EXPECT_EQ(f.Serialize(),
              "; hand-written\n"
              "[Other]\n"
              "custom = some value \n"
              "; note\n"
              "\n"
              "[Machine]\n"
              "bDACSound=1\n"
              "mine=1\n"
              "added=2\n"
              "\n"
              "[Disks]\n"
              "DriveA=a.st\n");
    EXPECT_EQ(f.Get("OTHER", "Custom"), "some value");
    EXPECT_EQ(f.Get("Other", "; note"), std::nullopt);
}

TEST(IniFile, SerializeGivesBackWhatWasParsed) {
    IniFile f;
    f.Parse("lead\n\n\n[ A ] ; note\nk=v\n\n\n[B]\n[C]\nx\n\n");
    EXPECT_EQ(f.Serialize(), "lead\n\n\n[ A ] ; note\nk=v\n\n\n[B]\n[C]\nx\n\n");
    // A key added to a section goes before the blank lines that end it (after
    // a line that is no key); a key set in place keeps its line's place.
    f.Set("a", "n", "1");
    f.Set("A", "K", "2");
    f.Set("C", "x", "3");
    f.Set("D", "d", "4");
    EXPECT_EQ(f.Serialize(), "lead\n\n\n[ A ] ; note\nK=2\nn=1\n\n\n[B]\n[C]\nx\nx=3\n\n[D]\nd=4\n");
}

TEST(IniFile, DeleteKeyRemovesOnlyThatKey) {
    IniFile f;
    f.Parse("[S]\n; about k\nk=1\nother=2\nK=3\n[T]\nk=4\n");
    f.DeleteKey("s", "K");
    EXPECT_EQ(f.Serialize(), "[S]\n; about k\nother=2\n[T]\nk=4\n");
}

TEST(IniFile, DeleteRemovesEverySectionOfTheName) {
    IniFile f;
    f.Parse("[ROMS]\nCount=1\n[Graphics]\nFrameSkip=2\n[roms]\nCount=5\n");
    f.DeleteSection("Roms");
    EXPECT_EQ(f.Get("ROMS", "Count"), std::nullopt);
    EXPECT_EQ(f.Get("Graphics", "FrameSkip"), "2");
    f.Set("ROMS", "Count", "0");
    EXPECT_EQ(f.Serialize(), "[Graphics]\nFrameSkip=2\n\n[ROMS]\nCount=0\n");
}

TEST(IniFile, ValueIsOneLine) {
    IniFile f;
    f.Set("Disks", "DriveA", "a.st\n[Machine]\nRAMSize=3");
    EXPECT_EQ(f.Get("Disks", "DriveA"), "a.st");
    EXPECT_EQ(f.Get("Machine", "RAMSize"), std::nullopt);
}

TEST(IniFile, FirstOfDuplicateKeysWins) {
    IniFile f;
    f.Parse("[S]\nk=1\nK=2\n");
    EXPECT_EQ(f.Get("s", "k"), "1");
    f.Set("S", "k", "3");
    EXPECT_EQ(f.Serialize(), "[S]\nk=3\nK=2\n");
}

// The case fold covers the whole alphabet, its ends included, and nothing
// beside it: '@' and '[' sit just before 'A' and after 'Z', '`' and '{' just
// before 'a' and after 'z'.
TEST(IniFile, NamesFoldAtTheEndsOfTheAlphabet) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"A", "a", true},   {"a", "A", true},   {"Z", "z", true},    {"z", "Z", true},
        {"AZ", "az", true}, {"zA", "Za", true}, {"@", "`", false},   {"[", "{", false},
        {"A", "B", false},  {"Z", "Y", false},  {"Za", "Zb", false}, {"a", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesEqual(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    IniFile f;
    f.Parse("[Zone]\nZap=1\nabc=2\n");
    EXPECT_EQ(f.Get("ZONE", "zAP"), "1");
    EXPECT_EQ(f.Get("zone", "ABC"), "2");
}

// Every carriage return before a line's end goes, however many there are: a
// value reads the same before and after a save.
TEST(IniFile, CarriageReturnsBeforeALineEndAreNoPartOfIt) {
    for (const char* end : {"\r\n", "\r\r\n", "\r\r\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        IniFile f;
        f.Parse(std::string("[S]") + end + "k=v" + end + "[T]" + end);
        EXPECT_EQ(f.Get("S", "k"), "v");
        EXPECT_EQ(f.Get("T", "k"), std::nullopt);
        const std::string saved = f.Serialize();
        EXPECT_EQ(saved, "[S]\nk=v\n[T]\n");
        IniFile again;
        again.Parse(saved);
        EXPECT_EQ(again.Get("S", "k"), "v");
    }
}

// A UTF-8 byte-order mark is no part of the first line, so a section header
// right after it counts; the text written keeps the mark, and only then.
TEST(IniFile, AByteOrderMarkIsSkippedAndWrittenBack) {
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string first : {"", "; note\n"}) {
        SCOPED_TRACE(first);
        const std::string text = bom + first + "[ROMS]\nCount=1\n";
        IniFile f;
        f.Parse(text);
        EXPECT_EQ(f.Get("ROMS", "Count"), "1");
        EXPECT_EQ(f.Serialize(), text);
        f.Set("Graphics", "FrameSkip", "2");
        EXPECT_EQ(f.Serialize(), text + "\n[Graphics]\nFrameSkip=2\n");
    }
    IniFile plain;
    plain.Parse("[ROMS]\nCount=1\n");
    EXPECT_EQ(plain.Serialize(), "[ROMS]\nCount=1\n");
    IniFile onlyMark;
    onlyMark.Parse(bom);
    onlyMark.Set("S", "k", "1");
    EXPECT_EQ(onlyMark.Serialize(), bom + "[S]\nk=1\n");
}

}  // namespace
