// The two settings back ends behind one interface: the same reads and writes
// through each, with the differences the platform functions have.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <memory>
#include <string>

#include "files/atomic_file.h"
#include "config/settings_store.h"
#include "tests/config/scratch_dir.h"
#include "tests/shared_folder.h"
#include "tests/unprivileged.h"
#include "tests/config/unreadable_files.h"

namespace {

enum class Backend { Ini, Registry };

std::unique_ptr<SettingsStore> OpenStore(Backend b) {
    std::unique_ptr<SettingsStore> s;
    if (b == Backend::Ini) {
        s = std::make_unique<IniSettingsStore>();
        s->Open("./Ostra.ini");
    } else {
        s = std::make_unique<RegistrySettingsStore>();
        s->Open("SOFTWARE\\Ostra");
    }
    return s;
}

class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void Seed() {
        auto s = OpenStore(GetParam());
        s->OpenSection("Machine", true);
        s->WriteInt("bDACSound", 0);
        s->WriteString("Text", "abc");
        s->WriteString("Number", "12");
        s->WriteInt("Minus", -1);
        s->CloseSection();
        s->Close();
    }
    bool Ini() const { return GetParam() == Backend::Ini; }
    ScratchDir dir;
};

TEST_P(StoreTest, MissingFileGivesDefaults) {
    auto s = OpenStore(GetParam());
    s->OpenSection("Graphics", false);
    EXPECT_EQ(s->ReadInt("FrameSkip", 42), 42);
    char buf[16];
    std::strcpy(buf, "junk");
    EXPECT_STREQ(s->ReadString("DriveA", buf, sizeof buf, nullptr), "");
    EXPECT_STREQ(s->ReadString("DriveA", buf, sizeof buf, "def"), "def");
    s->CloseSection();
    s->Close();
    // Reading alone never creates the INI file; the registry key is created
    // when opened, as the registry does.
    EXPECT_FALSE(ScratchDir::Exists("Ostra.ini"));
    EXPECT_EQ(ScratchDir::Exists(dir.RegistryFile()), !Ini());
}

struct IntCase {
    const char* what;
    const char* section;
    const char* key;
    int32_t defaultValue;
    int32_t ini;       // expected through the INI file
    int32_t registry;  // expected through the registry
};

const IntCase kIntCases[] = {
    {"key written bDACSound, read bDacSound", "Machine", "bDacSound", 1, 0, 0},
    {"section in another case", "MACHINE", "bdacsound", 1, 0, 0},
    {"text read as integer", "Machine", "Text", 7, 0, 7},
    {"digits stored as text", "Machine", "Number", 7, 12, 7},
    {"negative value", "Machine", "Minus", 0, -1, -1},
    {"missing key", "Machine", "Nope", 5, 5, 5},
    {"missing section", "Graphics", "bDACSound", 9, 9, 9},
};

TEST_P(StoreTest, ReadIntCases) {
    Seed();
    for (const IntCase& c : kIntCases) {
        auto s = OpenStore(GetParam());
        s->OpenSection(c.section, false);
        EXPECT_EQ(s->ReadInt(c.key, c.defaultValue), Ini() ? c.ini : c.registry) << c.what;
        s->CloseSection();
        s->Close();
    }
}

struct StringCase {
    const char* what;
    const char* key;
    size_t capacity;
    const char* defaultText;
    const char* ini;
    const char* registry;
};

const StringCase kStringCases[] = {
    {"fits", "Text", 64, "d", "abc", "abc"},
    {"exactly fits with its NUL", "Text", 4, "d", "abc", "abc"},
    {"too long: cut by INI, default from registry", "Text", 3, "d", "ab", "d"},
    {"missing, null default", "Nope", 64, nullptr, "", ""},
    {"missing, default cut to the buffer", "Nope", 3, "long default", "lo", "lo"},
    {"integer read as text", "bDACSound", 64, "d", "0", "d"},
};

TEST_P(StoreTest, ReadStringCases) {
    Seed();
    for (const StringCase& c : kStringCases) {
        auto s = OpenStore(GetParam());
        s->OpenSection("machine", false);
        char buf[80];
        std::memset(buf, 'x', sizeof buf);
        s->ReadString(c.key, buf, c.capacity, c.defaultText);
        EXPECT_STREQ(buf, Ini() ? c.ini : c.registry) << c.what;
        EXPECT_EQ(buf[c.capacity], 'x') << c.what << ": wrote past the capacity";
        s->CloseSection();
        s->Close();
    }
}

TEST_P(StoreTest, SectionOpenedForWriting) {
    Seed();
    {
        auto s = OpenStore(GetParam());
        s->OpenSection("Machine", true);
        s->WriteInt("Fresh", 3);
        s->CloseSection();
        s->Close();
    }
    auto s = OpenStore(GetParam());
    s->OpenSection("Machine", false);
    EXPECT_EQ(s->ReadInt("Fresh", 0), 3);
    // The keys not written keep their values.
    EXPECT_EQ(s->ReadInt("Minus", 99), -1);
    s->CloseSection();
    s->Close();
}

TEST_P(StoreTest, OverwriteKeepsOneValue) {
    auto s = OpenStore(GetParam());
    s->OpenSection("Disks", true);
    s->WriteString("DriveA", "a.st");
    s->WriteString("drivea", "b.st");
    s->CloseSection();
    s->Close();
    s = OpenStore(GetParam());
    s->OpenSection("Disks", false);
    char buf[32];
    EXPECT_STREQ(s->ReadString("DriveA", buf, sizeof buf, nullptr), "b.st");
    s->CloseSection();
    s->Close();
}

// A file that is there but cannot be read gives the defaults and is not
// replaced, neither when the store opens nor when it is written to and
// closed; the store says why.
TEST_P(StoreTest, AnUnreadableFileIsLeftAsItIs) {
    const std::string unreachable = Unprivileged::CannotReach();
    for (const UnreadableCase& c : kUnreadableCases) {
        if (c.unprivileged && !unreachable.empty()) continue;
        SCOPED_TRACE(c.name);
        ScratchDir here;
        std::filesystem::create_directories("xdg/Ostra");
        const std::string file = Ini() ? here.Path() + "/Ostra.ini" : here.RegistryFile();
        c.make(file, Ini() ? "[Machine]\nbDACSound=0\n" : "[\"Machine\"]\n\"bDACSound\"=dword:00000000\n");
        if (c.unprivileged) Unprivileged::Give(here.Path());
        const std::string before = Fingerprint(file);
        const std::string folder = Fingerprint(std::filesystem::path(file).parent_path());
        const Backend backend = GetParam();
        const std::string result = [&] {
            auto body = [&c, backend] {
                std::string wrong;
                std::unique_ptr<SettingsStore> s = OpenStore(backend);
                s->OpenSection("Machine", false);
                if (s->ReadInt("bDACSound", 7) != 7) wrong += "a value was read; ";
                s->OpenSection("Machine", true);
                s->WriteInt("bDACSound", 1);
                s->Close();
                const std::string why = backend == Backend::Ini ? static_cast<IniSettingsStore&>(*s).Unreadable()
                                                                : static_cast<RegistrySettingsStore&>(*s).Unreadable();
                if (why != c.reason) wrong += "the reason given is \"" + why + "\"";
                return wrong;
            };
            return c.unprivileged ? Unprivileged::Run(body) : body();
        }();
        EXPECT_EQ(result, "");
        EXPECT_EQ(Fingerprint(file), before);
        EXPECT_EQ(Fingerprint(std::filesystem::path(file).parent_path()), folder) << "a file was made beside it";
    }
    if (!unreachable.empty()) GTEST_SKIP() << "the case of an unprivileged user: " << unreachable;
}

// A settings file whose name is another user's link in a shared folder (a
// sticky folder all may write) is neither read nor written through: the link
// and its target stay as they are, and the store says why. The user's own
// link there, and a user's link to a file of his own (the folder's owner's
// here), are read and written through; the folder owner's link to a file of
// root's is not.
TEST_P(StoreTest, ASettingsFileThatIsAnotherUsersLinkInASharedFolderIsNeitherReadNorWritten) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "links of other users need root; run the tests as root";
    const struct {
        uid_t link, victim;
        bool refused;
    } rows[] = {{SharedFolder::Stranger, 0, true},
                {0, 0, false},
                {Unprivileged::Uid, Unprivileged::Uid, false},
                {Unprivileged::Uid, 0, true}};
    for (const auto& row : rows) {
        const uid_t linkOwner = row.link;
        SCOPED_TRACE("the link of uid " + std::to_string(linkOwner) + " to a file of uid " + std::to_string(row.victim));
        ScratchDir here;
        const bool refused = row.refused;
        const std::string text = Ini() ? "[Machine]\nbDACSound=0\n" : "[\"Machine\"]\n\"bDACSound\"=dword:00000000\n";
        ScratchDir::Write("victim", text);
        ASSERT_EQ(::chown("victim", row.victim, row.victim), 0);
        // The registry's file lies in xdg/Ostra: that folder is the shared one.
        std::filesystem::create_directories("xdg");
        const std::string shared = Ini() ? "shared" : "xdg/Ostra";
        ASSERT_TRUE(SharedFolder::Make(shared, Unprivileged::Uid));
        const std::string file = Ini() ? shared + "/Ostra.ini" : here.RegistryFile();
        ASSERT_TRUE(SharedFolder::Plant(file, here.Path() + "/victim", linkOwner));
        std::unique_ptr<SettingsStore> s;
        if (Ini()) {
            auto ini = std::make_unique<IniSettingsStore>();
            ini->Open(file.c_str());
            s = std::move(ini);
        } else {
            s = OpenStore(Backend::Registry);
        }
        s->OpenSection("Machine", false);
        EXPECT_EQ(s->ReadInt("bDACSound", 7), refused ? 7 : 0);
        s->OpenSection("Machine", true);
        s->WriteInt("bDACSound", 1);
        s->Close();
        const std::string unread = Ini() ? static_cast<IniSettingsStore&>(*s).Unreadable()
                                         : static_cast<RegistrySettingsStore&>(*s).Unreadable();
        EXPECT_EQ(unread, refused ? SharedFolder::TheirLinkText(linkOwner) : "");
        const std::string why =
            Ini() ? static_cast<IniSettingsStore&>(*s).Refused() : static_cast<RegistrySettingsStore&>(*s).Refused();
        EXPECT_EQ(why, "");
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ(ScratchDir::Read("victim") == text, refused);
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(shared)) (void)e, ++entries;
        EXPECT_EQ(entries, 1) << "a file was made beside the link";
    }
}

// A settings file of 1 MB is read whole; one byte more is no settings file
// and is left alone.
TEST_P(StoreTest, AFileOfOneMegabyteIsReadAndOneByteMoreIsNot) {
    constexpr size_t kMegabyte = 1024 * 1024;
    for (const size_t size : {kMegabyte, kMegabyte + 1}) {
        SCOPED_TRACE(size);
        ScratchDir here;
        std::filesystem::create_directories("xdg/Ostra");
        const std::string file = Ini() ? here.Path() + "/Ostra.ini" : here.RegistryFile();
        std::string text = Ini() ? "[Machine]\nbDACSound=0\n" : "[\"Machine\"]\n\"bDACSound\"=dword:00000000\n";
        text += ";" + std::string(size - text.size() - 2, 'x') + "\n";
        ASSERT_EQ(text.size(), size);
        ScratchDir::Write(file, text);
        std::unique_ptr<SettingsStore> s = OpenStore(GetParam());
        s->OpenSection("Machine", false);
        EXPECT_EQ(s->ReadInt("bDACSound", 7), size == kMegabyte ? 0 : 7);
        s->Close();
        const std::string why = Ini() ? static_cast<IniSettingsStore&>(*s).Unreadable()
                                      : static_cast<RegistrySettingsStore&>(*s).Unreadable();
        EXPECT_EQ(why, size == kMegabyte ? "" : "Larger than 1 MB");
    }
}

// The settings are written back only into the file they were read from, as
// it was read: another file that took its name between the read and the
// write (renamed over it, as another user swaps a folder under a link), or
// another program's write into it, keeps its bytes, and the store says why.
TEST_P(StoreTest, SettingsAreWrittenOnlyIntoTheFileTheyWereReadFrom) {
    const std::string others = "; another program's file\n";
    const struct {
        const char* what;
        void (*change)(const std::string& file, const std::string& others);
        int error;
        const char* why;
    } rows[] = {
        {"another file renamed over it",
         [](const std::string& file, const std::string& others) {
             ScratchDir::Write("other", others);
             ASSERT_EQ(std::rename("other", file.c_str()), 0);
         },
         AtomicFile::ChangedFile, AtomicFile::ChangedText},
        {"written into by another program",
         [](const std::string& file, const std::string& others) { ScratchDir::Write(file, others); },
         AtomicFile::ModifiedFile, AtomicFile::ModifiedText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir here;
        std::filesystem::create_directories("xdg/Ostra");
        Seed();
        const std::string file = Ini() ? here.Path() + "/Ostra.ini" : here.RegistryFile();
        std::unique_ptr<SettingsStore> s = OpenStore(GetParam());
        s->OpenSection("Machine", false);
        EXPECT_EQ(s->ReadInt("bDACSound", 7), 0);
        row.change(file, others);
        s->OpenSection("Machine", true);
        s->WriteInt("bDACSound", 1);
        s->Close();
        EXPECT_EQ(ScratchDir::Read(file), others);
        int error = 0;
        std::string why;
        if (Ini()) {
            error = static_cast<IniSettingsStore&>(*s).WriteError();
            why = static_cast<IniSettingsStore&>(*s).WriteWhy();
        } else {
            error = static_cast<RegistrySettingsStore&>(*s).WriteError();
            why = static_cast<RegistrySettingsStore&>(*s).WriteWhy();
        }
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(why, row.why);
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) (void)e, ++entries;
        EXPECT_EQ(entries, Ini() ? 2 : 1) << "a file was left beside the settings";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Ini, Backend::Registry),
                         [](const auto& info) { return info.param == Backend::Ini ? "Ini" : "Registry"; });

TEST(RegistryStore, ReadingMissingSectionFailsAndCreatesNothing) {
    ScratchDir dir;
    RegistrySettingsStore s;
    s.Open("SOFTWARE\\Ostra");
    EXPECT_FALSE(s.OpenSection("Graphics", false));
    s.WriteInt("FrameSkip", 3);  // no section: lost
    s.Close();
    s.Open("SOFTWARE\\Ostra");
    EXPECT_FALSE(s.OpenSection("Graphics", false));
    s.Close();
}

TEST(RegistryStore, NoConfigDirectoryMeansDefaultsAndLostWrites) {
    ScratchDir dir;
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::unsetenv("HOME");
    RegistrySettingsStore s;
    EXPECT_TRUE(s.Open("SOFTWARE\\Ostra"));
    EXPECT_FALSE(s.OpenSection("Graphics", true));
    s.WriteInt("FrameSkip", 3);
    EXPECT_EQ(s.ReadInt("FrameSkip", 1), 1);
    s.Close();
    EXPECT_FALSE(ScratchDir::Exists("relative"));
}

// The registry's folder is made where the walk of its name leads: where the
// configuration folder is another user's link, in a folder anyone may write,
// to a folder of root's, nothing is made or written there; through root's
// own link, or his link to a folder of his own, the folder and the file are
// made in the folder it leads to.
TEST(RegistryStore, ItsFolderIsNotMadeThroughAnotherUsersLink) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "links of other users need root; run the tests as root";
    ScratchDir dir;
    ASSERT_TRUE(SharedFolder::MakeMiddleLinkFolders());
    for (const SharedFolder::MiddleLink& r : SharedFolder::MiddleLinks) {
        SCOPED_TRACE(r.link);
        const std::string link = dir.Path() + "/shared/" + r.link;
        ASSERT_TRUE(SharedFolder::Plant(link, dir.Path() + "/" + r.to, r.owner));
        ::setenv("XDG_CONFIG_HOME", link.c_str(), 1);
        RegistrySettingsStore s;
        s.Open("SOFTWARE\\Ostra");
        EXPECT_EQ(s.WriteError(), r.followed ? 0 : AtomicFile::LinkRefused);
        s.Close();
        EXPECT_EQ(ScratchDir::Exists(std::string(r.to) + "/Ostra/SOFTWARE_Ostra.reg"), r.followed);
        if (!r.followed) {
            EXPECT_TRUE(std::filesystem::is_empty(r.to));
        }
        std::filesystem::remove_all(std::string(r.to) + "/Ostra");
    }
}

TEST(RegistryStore, KeyPathNeverLeavesTheConfigDirectory) {
    ScratchDir dir;
    const std::string base = dir.Path() + "/xdg/Ostra/";
    struct {
        const char* key;
        std::string file;
    } cases[] = {
        {"SOFTWARE\\Ostra", base + "SOFTWARE_Ostra.reg"},
        {"../../etc/passwd", base + ".._.._etc_passwd.reg"},
        {"/abs\\path with space", base + "_abs_path_with_space.reg"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RegistryFilePath(c.key), c.file) << c.key;
    EXPECT_EQ(RegistryFilePath(std::string(300, 'k')), "");
}

TEST(RegistryStore, TextsWithAnyCharacterSurviveTheFile) {
    ScratchDir dir;
    const std::string odd = "C:\\dir\\\"quoted\"\n\ttab\x01]=end";
    {
        RegistrySettingsStore s;
        s.Open("SOFTWARE\\Ostra");
        s.OpenSection("We]ird \"one\"", true);
        s.WriteString("key=\"x\"", odd.c_str());
        s.WriteInt("min", INT32_MIN);
        s.CloseSection();
        s.Close();
    }
    RegistrySettingsStore s;
    s.Open("SOFTWARE\\Ostra");
    ASSERT_TRUE(s.OpenSection("we]ird \"ONE\"", false));
    char buf[64];
    EXPECT_EQ(std::string(s.ReadString("KEY=\"x\"", buf, sizeof buf, nullptr)), odd);
    EXPECT_EQ(s.ReadInt("min", 0), INT32_MIN);
    s.Close();
}

TEST(IniStore, PathTooLongIsRefused) {
    ScratchDir dir;
    IniSettingsStore s;
    std::string longPath = "./" + std::string(300, 'a') + ".ini";
    EXPECT_FALSE(s.Open(longPath.c_str()));
    s.OpenSection("Main", true);
    s.WriteInt("x", 1);
    s.Close();
    // Nothing was written under a cut name either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(IniStore, FailedSaveLeavesTheOldFile) {
    ScratchDir dir;
    const std::string old = "[Main]\nx=1\n";
    ScratchDir::Write("Ostra.ini", old);
    // A file size limit makes the write of the new contents fail half way
    // (also for root, whom permissions would not stop).
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    IniSettingsStore s;
    s.Open("./Ostra.ini");
    s.OpenSection("Main", true);
    s.WriteString("x", std::string(200, '2').c_str());
    s.Close();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(ScratchDir::Read("Ostra.ini"), old);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) (void)e, ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

}  // namespace
