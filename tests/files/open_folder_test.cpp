// A write through another user's link to a file of his own, in a folder
// anyone may write, while he swaps the folder that file lies in for a link
// to the victim's folder: once the folder is open, every step of every way of
// writing is made in it, so the write goes into his folder, whatever its name
// has become, and the victim's folder and file are as they were. A file at
// the name that is no longer his by the time it is written is not written,
// and where his is gone, none is made in its place.
#include "files/open_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "files/replace.h"
#include "tests/config/scratch_dir.h"
#include "tests/files/folder_checks.h"
#include "tests/shared_folder.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"

namespace {

constexpr uid_t kAttacker = SharedFolder::Stranger;

// What a file is: its bytes, owner and mode.
std::string Fingerprint(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    return ScratchDir::Read(path) + " (uid " + std::to_string(st.st_uid) + ", mode " +
           std::to_string(st.st_mode & 07777) + ")";
}

// The attacker's folders, as he sets them up in `shared` (anyone may write
// it): his folder d with his file d/precious, a link l to the victim's
// folder, and the link out to d/precious that the victim writes through.
struct Attack {
    std::string shared, victim, out;

    bool Make(const std::string& base, uid_t victimUid) {
        shared = base + "/shared";
        victim = base + "/victim";
        out = shared + "/out";
        const std::string d = shared + "/d";
        if (::mkdir(shared.c_str(), 0777) != 0 || ::chmod(shared.c_str(), 0777) != 0) return false;
        if (::mkdir(victim.c_str(), 0700) != 0 || ::chown(victim.c_str(), victimUid, victimUid) != 0) return false;
        ScratchDir::Write(victim + "/precious", "the victim's");
        if (::chown((victim + "/precious").c_str(), victimUid, victimUid) != 0 ||
            ::chmod((victim + "/precious").c_str(), 0600) != 0)
            return false;
        if (::mkdir(d.c_str(), 0777) != 0 || ::chmod(d.c_str(), 0777) != 0 ||
            ::chown(d.c_str(), kAttacker, kAttacker) != 0)
            return false;
        ScratchDir::Write(d + "/precious", "his");
        return ::chown((d + "/precious").c_str(), kAttacker, kAttacker) == 0 &&
               ::chmod((d + "/precious").c_str(), 0666) == 0 && SharedFolder::Plant(shared + "/l", victim, kAttacker) &&
               SharedFolder::Plant(out, "d/precious", kAttacker);
    }

    // His swap of d and l: d becomes the link to the victim's folder, and
    // his own folder goes by the name l.
    bool Swap() const {
        return ::renameat2(AT_FDCWD, (shared + "/d").c_str(), AT_FDCWD, (shared + "/l").c_str(), RENAME_EXCHANGE) == 0;
    }
};

// One way of writing the file at the open folder's name; empty when written,
// else why not.
struct WayCase {
    const char* name;
    std::function<std::string(const AtomicFile::OpenFolder&)> write;
};

std::string Written(bool ok, const std::string& why) { return ok ? std::string() : why.empty() ? "failed" : why; }

const std::vector<WayCase>& Ways() {
    static const std::vector<WayCase> ways = {
        {"the write, whichever way it goes",
         [](const AtomicFile::OpenFolder& folder) {
             std::string why;
             return Written(AtomicFile::Write(folder, "new contents", {}, nullptr, &why), why);
         }},
        {"the write into the file itself",
         [](const AtomicFile::OpenFolder& folder) {
             std::string why;
             return Written(AtomicFile::WriteInPlace(folder, "new contents", {}, nullptr, why), why);
         }},
        {"the replace a movie makes step by step",
         [](const AtomicFile::OpenFolder& folder) {
             AtomicFile::PendingReplace pending;
             std::string why;
             if (!AtomicFile::BeginReplace(folder, pending, &why)) return why;
             if (!AtomicFile::WriteAll(pending.fd, "new contents")) {
                 AtomicFile::AbandonReplace(pending);
                 return std::string("cannot write the temporary file");
             }
             const bool done = AtomicFile::FinishReplace(pending, {}, why) == AtomicFile::ReplaceResult::Done;
             AtomicFile::AbandonReplace(pending);
             return Written(done, why);
         }},
    };
    return ways;
}

// The check after each write: the victim's folder holds only his file, as
// it was; the attacker's folder (by whichever name) holds only his file,
// which holds the new contents where the write was made.
std::string Check(const Attack& a, const std::string& victimBefore, const std::string& result,
                  const std::string& hisFolder, bool expectWritten) {
    std::string wrong;
    if (Fingerprint(a.victim + "/precious") != victimBefore)
        wrong += "the victim's file is now " + Fingerprint(a.victim + "/precious") + "; ";
    if (Entries(a.victim) != std::vector<std::string>{"precious"}) wrong += "the victim's folder holds more; ";
    if (Entries(hisFolder) != std::vector<std::string>{"precious"}) wrong += "his folder holds more; ";
    const std::string his = ScratchDir::Read(hisFolder + "/precious");
    struct stat st {};
    if (::lstat((hisFolder + "/precious").c_str(), &st) != 0 || st.st_uid != kAttacker || (st.st_mode & 07777) != 0666)
        wrong += "his file is now " + Fingerprint(hisFolder + "/precious") + "; ";
    if (expectWritten && (!result.empty() || his != "new contents"))
        wrong += "not written into his folder (" + result + "), his file holds " + his + "; ";
    if (!expectWritten && (result.empty() || his != "his")) wrong += "written (" + result + "); ";
    return wrong;
}

// Root writing through the link, and an ordinary user doing so, the victim
// each time: the folder swapped after it was opened takes nothing.
TEST(OpenFolder, AFolderSwappedAfterItWasOpenedTakesNoStepOfTheWrite) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string unreachable = Unprivileged::CannotReach();
    if (!unreachable.empty()) GTEST_SKIP() << unreachable;
    Unprivileged::LetIn();
    for (const bool asRoot : {true, false}) {
        for (const WayCase& way : Ways()) {
            SCOPED_TRACE(std::string(asRoot ? "root: " : "an ordinary user: ") + way.name);
            // An ordinary user can give no new file his owner: the write goes
            // into the file itself, and the replace is not made.
            const bool replaces = std::string(way.name).find("replace") != std::string::npos;
            const bool expectWritten = asRoot || !replaces;
            const std::string base = TestDir::MakeFolder();
            ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
            Attack a;
            ASSERT_TRUE(a.Make(base, asRoot ? 0 : Unprivileged::Uid));
            const std::string victimBefore = Fingerprint(a.victim + "/precious");
            auto body = [&]() -> std::string {
                AtomicFile::OpenFolder folder;
                std::string why;
                if (!folder.Open(a.out, why)) return "not opened: " + why;
                if (!a.Swap()) return "cannot swap";
                const std::string result = way.write(folder);
                return Check(a, victimBefore, result, a.shared + "/l", expectWritten);
            };
            const std::string wrong = asRoot ? body() : Unprivileged::Run(body);
            EXPECT_EQ(wrong, "");
        }
    }
}

// A file at the name that is not his by the time a step looks at it (he
// moved the victim's file into his folder's name, say, by a hard link, or
// here a file of root's put there), or no file at all (his removed), is not
// written by any way, though his link led to his own file when the folder
// was opened: the write gives the link's reason, and nothing is made in his
// folder in its place either.
TEST(OpenFolder, AFileThatIsNoLongerTheLinkOwnersIsNotWritten) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    for (const bool removed : {false, true}) {
        for (const WayCase& way : Ways()) {
            SCOPED_TRACE(std::string(removed ? "his file removed: " : "a file of root's in its place: ") + way.name);
            const std::string base = TestDir::MakeFolder();
            Attack a;
            ASSERT_TRUE(a.Make(base, 0));
            AtomicFile::OpenFolder folder;
            std::string why;
            ASSERT_TRUE(folder.Open(a.out, why)) << why;
            const std::string other = a.shared + "/d/precious";
            ASSERT_EQ(::unlink(other.c_str()), 0);
            if (!removed) ScratchDir::Write(other, "root's");
            const std::string before = Fingerprint(other);
            const std::string result = way.write(folder);
            EXPECT_EQ(result, SharedFolder::TheirLinkText(kAttacker));
            EXPECT_EQ(Fingerprint(other), before);
            EXPECT_EQ(Entries(a.shared + "/d"), removed ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"precious"});
        }
    }
}

// The link to a file of his own, judged before the folder opened: where his
// folder was swapped for the link to the victim's first, the file there is
// the victim's, and the folder opened is refused.
TEST(OpenFolder, AFolderSwappedBeforeItWasOpenedIsRefused) {
    if (!Unprivileged::Root()) GTEST_SKIP() << "files of several users need root; run the tests as root";
    const std::string base = TestDir::MakeFolder();
    Attack a;
    ASSERT_TRUE(a.Make(base, 0));
    ASSERT_TRUE(a.Swap());
    AtomicFile::OpenFolder folder;
    std::string why;
    errno = 0;
    EXPECT_FALSE(folder.Open(a.out, why));
    EXPECT_EQ(errno, AtomicFile::LinkRefused);
    EXPECT_EQ(why, SharedFolder::ThroughTheirLinkText(a.shared + "/d", kAttacker));
    std::string written;
    EXPECT_FALSE(AtomicFile::Write(a.out, "new contents", {}, nullptr, &written));
    EXPECT_EQ(written, SharedFolder::ThroughTheirLinkText(a.shared + "/d", kAttacker));
    EXPECT_EQ(Fingerprint(a.victim + "/precious"), "the victim's (uid 0, mode 384)");
    EXPECT_EQ(Entries(a.victim), std::vector<std::string>{"precious"});
}

}  // namespace
