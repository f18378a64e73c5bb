// The registry: slot files, erasing, the preview reader, saves that fail
// without losing the old slot, and whole-machine loads that check the file
// before they change anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <set>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomic_file.h"
#include "input/acia.h"
#include "video/display.h"
#include "tests/snapshot/machine_snapshot.h"
#include "tests/shared_folder.h"

namespace SnapshotTest {
namespace {

namespace fs = std::filesystem;

Bytes ReadFile(const std::string& path) {
    const std::string s = ScratchDir::Read(path);
    return Bytes(s.begin(), s.end());
}
void WriteFile(const std::string& path, const Bytes& b) { ScratchDir::Write(path, std::string(b.begin(), b.end())); }

// Directory iteration has no fixed order, so the names are sorted to let a test compare them with
// a literal list.
std::vector<std::string> FolderEntries(const char* folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- Slots and the preview reader, on a registry of stand-in chunks -------

std::vector<std::string> g_ran;
// SaveShot writes this buffer and LoadShot fills it. The preview test clears it before each case,
// so a picture left by one case cannot pass for the next one's.
uint8_t g_preview[16];

bool SaveOther(SnapshotStream& s) { return SnapshotStream::WriteU32(s, 7) == 4; }
// The loader leaves its name in g_ran. That is how a test sees whether the registry ran a chunk's
// loader or only stepped over the chunk.
bool LoadOther(SnapshotStream& s) {
    SnapshotStream::ReadU32(s);
    g_ran.push_back("other");
    return true;
}
// The body is 20 bytes: a four-byte word holding 1, then the 16 preview bytes. Success depends on
// the count WriteBytes returns.
bool SaveShot(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, 1);
    return SnapshotStream::WriteBytes(s, g_preview, sizeof g_preview) == sizeof g_preview;
}
// Neither read's result is checked and the loader returns true even when the body runs out. A
// preview body that is too short must therefore be refused by the registry, not here.
bool LoadShot(SnapshotStream& s) {
    SnapshotStream::ReadU32(s);
    SnapshotStream::ReadBytes(s, g_preview, sizeof g_preview);
    g_ran.push_back("SHOT");
    return true;
}

// The member dir is constructed before the constructor body runs, so the snapshot folder, a
// relative path, is made only once the scratch directory exists.
class SlotTest : public ::testing::Test {
protected:
    SlotTest() { fs::create_directory(SnapshotFolder); }
    ScratchDir dir;
};

TEST_F(SlotTest, SlotFilesAreNumberedFromOneAndErased) {
    SnapshotRegistry registry;
    ASSERT_TRUE(registry.Register(SnapshotTag("OTHR"), LoadOther, SaveOther));
    // The index counts from 0 but the file name counts from 1, so slot 0 is file 1, slot 9 is file
    // 10, and the slot 3 used below is file 4.
    EXPECT_STREQ(registry.SlotPath(0), "MemoryShot/OstraMemoryShot_1.Ostra");
    EXPECT_STREQ(registry.SlotPath(9), "MemoryShot/OstraMemoryShot_10.Ostra");
    // These are the nearest indexes outside the valid range 0 to 9. Each slot call must refuse
    // them, and SlotPath answers with a null pointer, so its result needs a check before use.
    for (int bad : {-1, 10}) {
        EXPECT_EQ(registry.SlotPath(bad), nullptr);
        EXPECT_FALSE(registry.SaveSlot(bad));
        EXPECT_FALSE(registry.LoadSlot(bad));
        EXPECT_FALSE(registry.EraseSlot(bad));
        EXPECT_FALSE(registry.ReadSlotPreview(bad));
    }
    EXPECT_FALSE(registry.EraseSlot(3)) << "no file to erase";
    ASSERT_TRUE(registry.SaveSlot(3));
    // The file is nothing but its chunks, with no header of its own: four bytes of tag, four of
    // length, then the four-byte body, 12 bytes in all.
    EXPECT_EQ(ReadFile("MemoryShot/OstraMemoryShot_4.Ostra"), Body().Chunk("OTHR", Body().U32(7)).bytes);
    EXPECT_TRUE(registry.LoadSlot(3));
    EXPECT_TRUE(registry.EraseSlot(3));
    EXPECT_FALSE(fs::exists("MemoryShot/OstraMemoryShot_4.Ostra"));
    EXPECT_FALSE(registry.LoadSlot(3));
}

TEST_F(SlotTest, RegisterRefusesAFullRegistryAndATagTwice) {
    SnapshotRegistry registry;
    // Adding i to the base value makes each tag different, so the refusal after the loop can only
    // come from the full table and not from a repeated tag.
    for (int i = 0; i < SnapshotRegistry::Capacity; ++i)
        ASSERT_TRUE(registry.Register(0x41414100u + static_cast<uint32_t>(i), LoadOther, SaveOther));
    EXPECT_FALSE(registry.Register(SnapshotTag("LAST"), LoadOther, SaveOther));
    EXPECT_EQ(registry.count, SnapshotRegistry::Capacity);
    SnapshotRegistry other;
    ASSERT_TRUE(other.Register(SnapshotTag("OTHR"), LoadOther, SaveOther));
    EXPECT_FALSE(other.Register(SnapshotTag("OTHR"), LoadShot, SaveShot));
    // The refused second registration must leave the first one's functions in place.
    EXPECT_EQ(other.Find(SnapshotTag("OTHR"))->load, &LoadOther);
}

// Reading a preview must not restore any other part of the machine. The reader steps from chunk to
// chunk by the length fields and calls a loader only for the SHOT tag.
TEST_F(SlotTest, PreviewReaderRunsOnlyThePreviewChunk) {
    SnapshotRegistry registry;
    ASSERT_TRUE(registry.Register(SnapshotTag("OTHR"), LoadOther, SaveOther));
    ASSERT_TRUE(registry.Register(SnapshotTag("SHOT"), LoadShot, SaveShot));
    SnapshotRegistry withoutShot;
    ASSERT_TRUE(withoutShot.Register(SnapshotTag("OTHR"), LoadOther, SaveOther));

    Bytes picture(16);
    for (int i = 0; i < 16; ++i) picture[i] = static_cast<uint8_t>(0xA0 + i);
    const Bytes shot = Body().U32(1).Raw(picture.data(), 16);
    const Bytes other = Body().U32(7);
    Bytes lyingLength = Body().Chunk("OTHR", other).Chunk("SHOT", shot);
    // The OTHR chunk takes 12 bytes (8 of header, 4 of body), so SHOT's tag is at 12 and its
    // length at 16. The body has 20 bytes, and a length of 21 points one byte past the end of the
    // file. The case expects no loader to run at all, so the length is checked first.
    PutU32(lyingLength, 12 + 4, 21);
    const struct {
        const char* what;
        SnapshotRegistry* registry;
        Bytes file;
        bool found;
        std::vector<std::string> ran;
    } cases[] = {
        {"preview after other chunks",
         &registry,
         Body().Chunk("OTHR", other).Chunk("SHOT", shot).Chunk("OTHR", other),
         true,
         {"SHOT"}},
        {"no preview: every chunk skipped by its length",
         &registry,
         Body().Chunk("OTHR", other).Chunk("XXXX", Bytes(40, 0xEE)).Chunk("OTHR", other),
         false,
         {}},
        {"a length past the end of the file", &registry, lyingLength, false, {}},
        {"a preview body shorter than it reads",
         &registry,
         Body().Chunk("SHOT", Body().U32(1).Fill(8)),
         false,
         {"SHOT"}},
        {"no preview chunk registered", &withoutShot, Body().Chunk("SHOT", shot), false, {}},
        {"an empty file", &registry, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ran.clear();
        std::memset(g_preview, 0, sizeof g_preview);
        WriteFile("MemoryShot/OstraMemoryShot_5.Ostra", c.file);
        EXPECT_EQ(c.registry->ReadSlotPreview(4), c.found);
        // A false result does not mean that no loader ran: with the short body SHOT has run and
        // may have written part of g_preview. The picture counts only when the reader returns
        // true.
        EXPECT_EQ(g_ran, c.ran);
        if (c.found) {
            EXPECT_EQ(Bytes(g_preview, g_preview + 16), picture);
        }
    }
    fs::remove("MemoryShot/OstraMemoryShot_5.Ostra");
    EXPECT_FALSE(registry.ReadSlotPreview(4)) << "no file";
}

// --- Saves that fail, and whole-machine loads, on a running machine --------

class MachineSlotTest : public MachineFixture {
protected:
    // The base fixture must be set up before a program can start. The three turns take the machine
    // away from its freshly started state before a test saves it.
    void SetUp() override {
        MachineFixture::SetUp();
        StartProgram("snapshot_mix");
        ASSERT_TRUE(Turns(3));
    }
};

// A folder that takes no new files while the object lives: without write
// permission for an ordinary user, immutable for root (who writes anyway).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const char* path) : path_(path) {
        // Root is not held back by permission bits, so chmod would prove nothing there. The
        // immutable flag stops root as well.
        if (::geteuid() != 0) {
            made_ = ::chmod(path, 0555) == 0;
            return;
        }
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        // The flags read here are kept in flags_ so that the destructor can put back exactly what
        // the folder had.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags_) == 0) {
            long immutable = flags_ | FS_IMMUTABLE_FL;
            // File systems without this flag fail the call. made_ then stays false, and the
            // destructor leaves the folder alone.
            made_ = ::ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0;
        }
        ::close(fd);
    }
    // The folder must be writable again before later saves and before the scratch directory is
    // cleared, so the object should live in a block no longer than the check that needs it.
    ~ReadOnlyFolder() {
        if (!made_) return;
        if (::geteuid() != 0) {
            ::chmod(path_, 0755);
            return;
        }
        const int fd = ::open(path_, O_RDONLY | O_DIRECTORY);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags_);
        ::close(fd);
    }
    // Ask this before relying on the folder being closed. When it is false a save into the folder
    // can succeed, and a test that expects failure would be wrong.
    bool Made() const { return made_; }

private:
    const char* path_;
    long flags_ = 0;
    bool made_ = false;
};

TEST_F(MachineSlotTest, AFailedSaveKeepsTheOldSlotAndSaysSo) {
    ASSERT_TRUE(g_snapshotRegistry.SaveSlot(0));
    const Bytes old = ReadFile(g_snapshotRegistry.SlotPath(0));
    ASSERT_FALSE(old.empty());
    ASSERT_TRUE(Turns(2));  // the machine moves on

    {
        // The inner block ends this object's life before the next steps, which need a folder that
        // takes files again.
        ReadOnlyFolder readOnly(SnapshotFolder);
        if (readOnly.Made())
            EXPECT_FALSE(g_snapshotRegistry.SaveSlot(0));
        else
            std::fprintf(stderr, "this file system cannot make a folder read-only for root: case left out\n");
    }
    EXPECT_EQ(ReadFile(g_snapshotRegistry.SlotPath(0)), old);

    // A slot the user marked read-only stays as it is, for root too.
    ASSERT_EQ(::chmod(g_snapshotRegistry.SlotPath(0), 0444), 0);
    // Root could open or replace a file of mode 0444, so when the test runs as root the refusal
    // and its EACCES must come from a check the save makes itself.
    EXPECT_FALSE(g_snapshotRegistry.SaveSlot(0));
    EXPECT_EQ(g_snapshotRegistry.fileError, EACCES);
    EXPECT_EQ(ReadFile(g_snapshotRegistry.SlotPath(0)), old);
    ASSERT_EQ(::chmod(g_snapshotRegistry.SlotPath(0), 0644), 0);

    // A disk that fills up: the host refuses writes beyond 4 KB.
    rlimit limit{}, small{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary user
    // could not raise it again afterwards.
    small = {4096, limit.rlim_max};
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with an error that the save can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later because the limit holds for the whole process,
    // including any file the test's own output goes to.
    const bool saved = g_snapshotRegistry.SaveSlot(0);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(g_snapshotRegistry.SlotPath(0)), old);
    EXPECT_EQ(FolderEntries(SnapshotFolder), std::vector<std::string>{"OstraMemoryShot_1.Ostra"})
        << "no temporary file is left behind";

    EXPECT_TRUE(g_snapshotRegistry.SaveSlot(0));
    // The machine ran two turns after the first save, so a save that really wrote the file cannot
    // give the old bytes.
    EXPECT_NE(ReadFile(g_snapshotRegistry.SlotPath(0)), old);
}

// A slot or the default snapshot that is a link (to a folder elsewhere)
// stays one: the file it leads to gets the snapshot, also when it does not
// exist yet, and loads back through the link.
TEST_F(MachineSlotTest, ASnapshotFileThatIsALinkStaysOne) {
    fs::create_directory("elsewhere");
    // Two target states and two paths give four rounds. A link whose target does not exist yet is
    // the harder one: the save must create the target, not replace the link.
    for (const bool exists : {true, false}) {
        for (const std::string& path :
             {std::string(g_snapshotRegistry.SlotPath(0)), std::string(DefaultSnapshotPath)}) {
            SCOPED_TRACE(path + (exists ? ", target there" : ", target not made yet"));
            const std::string target = "elsewhere/" + fs::path(path).filename().string() + (exists ? "" : ".new");
            if (exists) WriteFile(target, Bytes{1, 2, 3});
            // This removes a link left by the round before and not the file it leads to.
            // create_symlink fails if the name is still taken.
            fs::remove(path);
            // A relative link is resolved from the folder that holds it, so the "../" is needed to
            // get from the snapshot folder to "elsewhere".
            fs::create_symlink("../" + target, path);
            ASSERT_TRUE(Turns(1));
            // The second argument of SaveOrLoad picks the direction: false saves, true loads.
            const bool saved = path == DefaultSnapshotPath ? g_snapshotRegistry.SaveOrLoad(path.c_str(), false)
                                                           : g_snapshotRegistry.SaveSlot(0);
            ASSERT_TRUE(saved) << std::strerror(g_snapshotRegistry.fileError);
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path).string(), "../" + target);
            const Bytes written = ReadFile(target);
            // An existing target held three bytes before the save, so this size shows that the
            // snapshot went through the link.
            EXPECT_GT(written.size(), 1000u);
            EXPECT_TRUE(g_snapshotRegistry.LoadWhole(path.c_str(), false));
            // Both folders are searched, since a temporary file could be left beside the link or
            // beside its target.
            for (const char* folder : {SnapshotFolder, "elsewhere"})
                for (const std::string& name : FolderEntries(folder))
                    EXPECT_TRUE(name.ends_with(".Ostra") || name.ends_with(".new")) << "left behind: " << name;
        }
    }
}

// A snapshot whose name is another user's link in a shared folder (sticky,
// writable for all) is not saved through it: the link and the file it leads
// to stay as they are, and the reason is the system's for a link it does not
// follow. The saver's own link there is followed as before.
TEST_F(MachineSlotTest, ASnapshotIsNotSavedThroughAnotherUsersLinkInASharedFolder) {
    // Giving a link to another owner takes root's rights, so without them the refused case cannot
    // be set up.
    if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root; run the tests as root";
    const Bytes old{1, 2, 3};
    for (const uid_t linkOwner : {SharedFolder::Stranger, uid_t(0)}) {
        SCOPED_TRACE("the link of uid " + std::to_string(linkOwner));
        const bool refused = linkOwner == SharedFolder::Stranger;
        fs::remove_all("shared");
        // The file is written anew each round, because the round with the saver's own link
        // overwrites it.
        WriteFile("victim", old);
        ASSERT_TRUE(SharedFolder::Make("shared", 0));
        ASSERT_TRUE(SharedFolder::Plant("shared/slot.Ostra", fs::absolute("victim").string(), linkOwner));
        ASSERT_TRUE(Turns(1));
        EXPECT_EQ(g_snapshotRegistry.SaveOrLoad("shared/slot.Ostra", false), !refused);
        // The error numbers are compared as texts so that a failure prints readable reasons. After
        // a save that succeeds fileError must be 0.
        EXPECT_EQ(std::string(std::strerror(g_snapshotRegistry.fileError)),
                  std::strerror(refused ? AtomicFile::LinkRefused : 0));
        EXPECT_EQ(g_snapshotRegistry.fileReason, refused ? SharedFolder::TheirLinkText(linkOwner) : "");
        EXPECT_TRUE(fs::is_symlink("shared/slot.Ostra"));
        // The comparison works both ways: a refused save leaves the file's bytes alone, and a
        // followed link must have changed them.
        EXPECT_EQ(ReadFile("victim") == old, refused);
        EXPECT_EQ(FolderEntries("shared"), std::vector<std::string>{"slot.Ostra"});
    }
}

TEST_F(MachineSlotTest, LoadAndRunChecksTheWholeSlotBeforeTheReset) {
    ASSERT_TRUE(g_snapshotRegistry.SaveSlot(1));
    const Bytes good = ReadFile(g_snapshotRegistry.SlotPath(1));
    // The machine has to differ from the slot by now, or a load that wrongly went ahead would not
    // show in the comparisons below.
    ASSERT_TRUE(Turns(2));

    // ChunkSpan's body is the offset of the body's first byte, so the tag is at body - 8 and the
    // length at body - 4. A tag that is not in the file fails the test and gives an empty span.
    auto span = [&](const char* tag) {
        for (const ChunkSpan& c : Chunks(good))
            if (c.tag == tag) return c;
        ADD_FAILURE() << tag;
        return ChunkSpan{};
    };
    auto patched = [&](size_t at, uint32_t value) {
        Bytes b = good;
        PutU32(b, at, value);
        return b;
    };
    // The erased range starts 8 bytes before the body, so tag and length go too and the rest is
    // still a well-formed file.
    auto without = [&](const char* tag) {
        const ChunkSpan c = span(tag);
        Bytes b = good;
        b.erase(b.begin() + static_cast<long>(c.body - 8), b.begin() + static_cast<long>(c.body + c.length));
        return b;
    };
    // The length field is lowered by the same amount as the body, so the chunks still follow each
    // other correctly and the fault lies only in the body's content.
    auto cutBody = [&](const char* tag, uint32_t by) {
        const ChunkSpan c = span(tag);
        Bytes b = good;
        b.erase(b.begin() + static_cast<long>(c.body + c.length - by),
                b.begin() + static_cast<long>(c.body + c.length));
        PutU32(b, c.body - 4, c.length - by);
        return b;
    };
    Bytes unknownOnly = good;
    // Only the tags change. The lengths stay right, so the file can still be walked to its end and
    // is refused for holding nothing known.
    for (const ChunkSpan& c : Chunks(good)) std::memcpy(unknownOnly.data() + c.body - 8, "WHAT", 4);
    Bytes unknownThenRefused = Body().Chunk("WHAT", Bytes(12, 0x5A)).bytes;
    const Bytes refusedAcia = patched(span("ACIA").body, 0);
    // The unknown chunk comes first and the ACIA chunk with version 0 last, so the check must get
    // past the first and still reach the second.
    unknownThenRefused.insert(unknownThenRefused.end(), refusedAcia.begin(), refusedAcia.end());
    auto retagged = [&](const char* tag, const char* as) {
        Bytes b = good;
        std::memcpy(b.data() + span(tag).body - 8, as, 4);
        return b;
    };
    Bytes unknownBetween = good;
    const Bytes unknown = Body().Chunk("WHAT", Bytes(30, 0xC3)).bytes;
    unknownBetween.insert(unknownBetween.begin() + static_cast<long>(span("MAIN").body + span("MAIN").length),
                          unknown.begin(), unknown.end());
    Bytes missingAndRefused = without("IT! ");
    // Removing a chunk moves everything after it, so offsets taken from good no longer fit. ACIA
    // is the last chunk, which puts its body at the file's size minus its length.
    PutU32(missingAndRefused, missingAndRefused.size() - span("ACIA").length, 0);  // the last chunk's version
    // Patches at a body's start hit its version word, and one at body - 4 hits the length field.
    // The RAM! patch at body + 8 lands on the first word after two four-byte ones, where the
    // packed block begins.
    const struct {
        const char* what;
        Bytes file;
    } damaged[] = {
        {"empty", {}},
        {"three bytes", Bytes(good.begin(), good.begin() + 3)},
        {"unknown chunks only", unknownOnly},
        {"an unknown chunk, then one its loader refuses", unknownThenRefused},
        {"the scheduler's times under an unknown tag", retagged("IT! ", "WHAT")},
        {"an unknown chunk between known ones", unknownBetween},
        {"a chunk missing and another refused", missingAndRefused},
        {"a RAM block that unpacks past its size", patched(span("RAM!").body + 8, g_ramBytes - 2)},
        {"a chunk its loader refuses", patched(span("ACIA").body, 0)},
        {"a timer control out of range", patched(span("MFP!").body + 264, 0x40)},
        {"a keyboard body cut short", cutBody("KEYB", 4)},
        {"a processor body cut short", cutBody("68K!", 4)},
        {"the last length past the end", patched(span("ACIA").body - 4, span("ACIA").length + 1)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        WriteFile(g_snapshotRegistry.SlotPath(5), d.file);
        const Bytes before = SaveMachine();
        const uint32_t pc = g_cpu.pc;
        // An unknown tag anywhere makes the whole file refused, while a file that merely lacks
        // chunks is accepted, as AbsentChunksKeepTheirState shows. The check must finish before
        // the reset, since a reset could not be undone.
        EXPECT_FALSE(g_snapshotRegistry.ResetAndLoadSlot(5));
        EXPECT_EQ(g_cpu.pc, pc) << "no reset";
        // Saving the machine again and comparing the bytes covers each registered part, where the
        // program counter alone would show only the reset.
        EXPECT_EQ(SaveMachine(), before);
        EXPECT_FALSE(g_snapshotRegistry.LoadSlot(5));
        EXPECT_EQ(SaveMachine(), before);
    }
    ASSERT_TRUE(g_snapshotRegistry.ResetAndLoadSlot(1));
    // The undamaged slot loads by the same call, and saving the machine again gives the file byte
    // for byte, so nothing of the reset or of the later turns remains.
    EXPECT_EQ(SaveMachine(), good);

    // A damaged default snapshot at start-up: the menu opens on the disk page.
    App::Exit();
    WriteFile(DefaultSnapshotPath, cutBody("RAM!", 1));
    // App::Exit has ended the first run. The program's starting state is put back so that the
    // second Start in this process behaves like a new launch.
    FrameTest::RestoreProgramStart();
    ScratchDir::Write("Ostra.ini", FrameTest::SettingsText(FrameTest::RomPath("snapshot_mix"), "bDefautMemRun=1\n"));
    ASSERT_FALSE(Start("").has_value());
    EXPECT_EQ(g_menuPage, MenuPageDisk);
    EXPECT_EQ(g_runState, RunState::Menu);
}

// The chunk bodies of a file by tag.
std::map<std::string, Bytes> BodiesOf(const Bytes& file) {
    // The map holds one body for each tag, so if a file had a tag twice the later chunk would win.
    std::map<std::string, Bytes> bodies;
    for (const ChunkSpan& c : Chunks(file))
        bodies[c.tag] =
            Bytes(file.begin() + static_cast<long>(c.body), file.begin() + static_cast<long>(c.body + c.length));
    return bodies;
}

// The file's chunks whose tags pass keep, in file order; renamed ones get
// the name rename gives.
template <typename Keep>
Bytes Select(const Bytes& file, Keep keep, const std::map<std::string, std::string>& rename = {}) {
    // Each kept chunk is written through Body::Chunk, so its header is built anew and the result
    // is a well-formed file whatever keep leaves out.
    Body out;
    for (const ChunkSpan& c : Chunks(file)) {
        if (!keep(c.tag)) continue;
        const auto renamed = rename.find(c.tag);
        out.Chunk(renamed != rename.end() ? renamed->second.c_str() : c.tag.c_str(),
                  Bytes(file.begin() + static_cast<long>(c.body), file.begin() + static_cast<long>(c.body + c.length)));
    }
    return out.bytes;
}

// Every part of the machine holds the body that expected gives for its tag.
void ExpectParts(const std::map<std::string, Bytes>& expected) {
    const std::map<std::string, Bytes> now = BodiesOf(SaveMachine());
    // Equal sizes together with the lookup by at mean that both sides hold the same tags. A tag
    // missing from expected throws and fails the test.
    ASSERT_EQ(now.size(), expected.size());
    for (const auto& [tag, body] : now) EXPECT_EQ(body, expected.at(tag)) << tag;
}

// A file of only a "RAM!" chunk loads, chunk by chunk or as a slot, and
// changes only the RAM size and contents.
TEST_F(MachineSlotTest, ARamOnlyFileChangesOnlyTheRam) {
    std::vector<uint8_t> ram(512 * 1024);
    // The first term alone repeats every 256 bytes. The second adds 1 for each 512-byte block, so
    // byte 1 is 13 and byte 513 is 14, and data unpacked to a neighbouring block is noticed.
    for (size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    const Bytes file = Body().Chunk("RAM!", Body().U32(1).U32(0).Packed(ram.data(), 512 * 1024));
    WriteFile("ram.Ostra", file);
    WriteFile(g_snapshotRegistry.SlotPath(2), file);
    const Bytes beforeFile = SaveMachine();
    const struct {
        const char* what;
        bool (*load)();
    } loads[] = {
        {"chunk by chunk", [] { return g_snapshotRegistry.SaveOrLoad("ram.Ostra", true); }},
        {"a slot", [] { return g_snapshotRegistry.LoadSlot(2); }},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.what);
        // Each way of loading starts from the same machine. Without this the second would start
        // with the 512 KB the first has left, and RAMSize would not be 2.
        ASSERT_TRUE(g_snapshotRegistry.LoadWholeFromMemory(beforeFile, false));
        ASSERT_EQ(RAMSize, 2);
        ASSERT_TRUE(l.load());
        EXPECT_EQ(RAMSize, 0);
        EXPECT_EQ(g_ramBytes, 512 * 1024);
        // The first 8 bytes are left out because they do not come from the file. The next check
        // compares them with the ROM.
        EXPECT_EQ(std::memcmp(g_ramBase + 8, ram.data() + 8, ram.size() - 8), 0);
        EXPECT_EQ(std::memcmp(g_ramBase, g_romBase, 8), 0) << "the reset vectors come from the ROM";
        std::map<std::string, Bytes> expected = BodiesOf(beforeFile);
        // The RAM body is taken from the machine just loaded, so ExpectParts tests only the other
        // parts here. The RAM itself was compared above.
        expected["RAM!"] = BodiesOf(SaveMachine())["RAM!"];
        ExpectParts(expected);
    }
}

// A slot without some of the chunks loads the chunks it holds; the parts
// whose chunk is absent keep their state, or after "Load & Run" the state of
// the reset.
TEST_F(MachineSlotTest, AbsentChunksKeepTheirState) {
    ASSERT_TRUE(g_snapshotRegistry.SaveSlot(1));
    const Bytes good = ReadFile(g_snapshotRegistry.SlotPath(1));
    const std::map<std::string, Bytes> saved = BodiesOf(good);
    ASSERT_TRUE(Turns(2));
    g_aciaPair.midiControl = 0x95;  // the session's serial interfaces differ from the slot's
    const Bytes session = SaveMachine();
    const std::map<std::string, Bytes> running = BodiesOf(session);
    // If a part were the same in the slot and in the session, the test could not tell whether it
    // was loaded or kept.
    for (const char* tag : {"RAM!", "IT! ", "ACIA", "68K!"}) ASSERT_NE(running.at(tag), saved.at(tag)) << tag;
    // This records what a reset alone gives, as the expected state of absent parts after "Load &
    // Run". The session is lost by it and is loaded back before each case.
    ResetMachine(true);
    const std::map<std::string, Bytes> reset = BodiesOf(SaveMachine());

    const struct {
        const char* what;
        Bytes file;
        std::set<std::string> loaded;  // the parts the file restores
    } cases[] = {
        {"no serial interfaces", Select(good, [](const std::string& t) { return t != "ACIA"; }), {}},
        {"no scheduler's times", Select(good, [](const std::string& t) { return t != "IT! "; }), {}},
        {"only the RAM and the processor",
         Select(good, [](const std::string& t) { return t == "RAM!" || t == "68K!"; }),
         {"RAM!", "68K!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> loaded = c.loaded;
        // An empty set stands for each chunk the file holds. Only the last case names its parts
        // itself.
        if (loaded.empty())
            for (const ChunkSpan& k : Chunks(c.file))
                if (saved.count(k.tag)) loaded.insert(k.tag);
        WriteFile(g_snapshotRegistry.SlotPath(6), c.file);
        for (bool andRun : {false, true}) {
            SCOPED_TRACE(andRun ? "Load & Run" : "load");
            ASSERT_TRUE(g_snapshotRegistry.LoadWholeFromMemory(session, false));
            ASSERT_TRUE(andRun ? g_snapshotRegistry.ResetAndLoadSlot(6) : g_snapshotRegistry.LoadSlot(6));
            // The expected state starts as the reset or the running session, and the loaded parts
            // are laid over it. In the last case RAM! and 68K! come from the slot and the rest
            // from that base.
            std::map<std::string, Bytes> expected = andRun ? reset : running;
            for (const std::string& tag : loaded) expected[tag] = saved.at(tag);
            ExpectParts(expected);
        }
    }
}

// The default snapshot without the serial interfaces' chunk: the program
// starts on the snapshot page and runs on from where it was saved.
TEST_F(MachineSlotTest, ADefaultSnapshotWithoutTheSerialInterfacesStartsWhereItWasSaved) {
    const Bytes saved = SaveMachine();
    // The loop count is read from the machine's memory, so it must be taken before App::Exit.
    const uint32_t turnsThen = Long(Mailbox), pcThen = g_cpu.pc;
    App::Exit();
    WriteFile(DefaultSnapshotPath, Select(saved, [](const std::string& t) { return t != "ACIA"; }));
    FrameTest::RestoreProgramStart();
    ScratchDir::Write("Ostra.ini", FrameTest::SettingsText(FrameTest::RomPath("snapshot_mix"), "bDefautMemRun=1\n"));
    ASSERT_FALSE(Start("").has_value());
    EXPECT_EQ(g_menuPage, MenuPageSnapshot);
    EXPECT_EQ(g_runState, RunState::Running);
    EXPECT_EQ(g_cpu.pc, pcThen);
    EXPECT_EQ(Long(Mailbox), turnsThen);
    std::map<std::string, Bytes> expected = BodiesOf(saved);
    // The file has no ACIA chunk, so this part is compared with itself and only the others are
    // really tested against the saved machine.
    expected["ACIA"] = BodiesOf(SaveMachine())["ACIA"];
    ExpectParts(expected);
    ASSERT_TRUE(Turns(2));
    EXPECT_GT(Long(Mailbox), turnsThen) << "the program runs on from the saved loop count";
}

// The same on the operating system in ../shared/emutos/: the picture after
// the start is its desktop as it was saved, not a new boot.
class EmuTosSnapshotTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        if (!fs::exists(OSTRA_EMUTOS)) GTEST_SKIP() << "no EmuTOS image at " << OSTRA_EMUTOS;
    }
    // The displayed picture, 800 pixels by 300 lines of RGB565.
    static std::vector<uint16_t> Picture() {
        // The picture starts out filled with 0xFFFF, which is what the caller gets if the surface
        // cannot be locked.
        std::vector<uint16_t> picture(size_t(DisplayWidth) * TextureHeight, 0xFFFF);
        int32_t pitch = 0;
        // The pitch is the distance in bytes from one line to the next and need not equal the 1600
        // bytes of 800 pixels, so the lines are copied one at a time.
        const uint8_t* surface = Display3D::LockForReading(&pitch);
        if (surface != nullptr)
            for (int y = 0; y < TextureHeight; ++y)
                std::memcpy(&picture[size_t(y) * DisplayWidth], surface + ptrdiff_t(y) * pitch, 2 * DisplayWidth);
        Display3D::Unlock();
        return picture;
    }
};

TEST_F(EmuTosSnapshotTest, ADefaultSnapshotWithoutTheSerialInterfacesStartsAtTheSavedDesktop) {
    ScratchDir::Write("run.ini", FrameTest::SettingsText(OSTRA_EMUTOS));
    ASSERT_FALSE(Start("-autorun run.ini").has_value());
    ASSERT_TRUE(Turns(1500));
    // The picture is taken with no turn between it and the save, so both belong to the same moment
    // of the machine.
    const std::vector<uint16_t> desktop = Picture();
    const Bytes saved = SaveMachine();
    App::Exit();
    WriteFile(DefaultSnapshotPath, Select(saved, [](const std::string& t) { return t != "ACIA"; }));

    FrameTest::RestoreProgramStart();
    ScratchDir::Write("Ostra.ini", FrameTest::SettingsText(OSTRA_EMUTOS, "bDefautMemRun=1\n"));
    ASSERT_FALSE(Start("").has_value());
    EXPECT_EQ(g_menuPage, MenuPageSnapshot);
    ASSERT_EQ(g_runState, RunState::Running);
    // The first frame after a load still shows the copy of screen memory
    // taken at the frame end before it; the second is the loaded screen.
    ASSERT_TRUE(Turns(2));
    EXPECT_GT(std::count(desktop.begin(), desktop.end(), desktop[size_t(150) * DisplayWidth + 400]), 60000)
        << "the desktop's background fills much of the picture";
    EXPECT_TRUE(Picture() == desktop) << "the picture is the saved desktop";
}

}  // namespace
}  // namespace SnapshotTest
