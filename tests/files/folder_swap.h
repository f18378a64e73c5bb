// Another user's link to a file of his own, in a folder the writer's process
// may rename in, whose folder he exchanges for a link to the writer's private
// folder once the write has read the link: the swap_at_open library makes the
// exchange (a rename with RENAME_EXCHANGE) just before the Nth step of the
// write after it reads the link, loaded with LD_PRELOAD by ctest. The attack
// is made afresh for each N, from the first step until the write makes fewer;
// at every N the writer's file keeps its bytes, its inode, its owner and its
// mode, his folder holds nothing new, the other user's file stays his, and no
// temporary file is left in either folder, and the write either says why it
// was not made or went into the file of the folder it checked, the other
// user's; an exchange at a step made in the folder the write holds open
// comes after the folder was opened, and the write is then made.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/config/scratch_dir.h"
#include "tests/files/folder_checks.h"
#include "tests/mounts.h"
#include "tests/shared_folder.h"
#include "tests/test_dir.h"
#include "tests/unprivileged.h"

namespace FolderSwap {

constexpr uid_t Attacker = SharedFolder::Stranger;
// A write that makes more steps than these is taken as looping. Every step
// after the link is read counts, those of the writes that follow too: the
// window program's exit reads and writes its settings, then the registry's
// file, each name walked from "/" (some 85 steps).
constexpr int MostSteps = 128;
inline constexpr const char* WritersOwn = "the writer's own file\n";

// Who writes, and which way the write goes.
struct Writer {
    const char* what;
    uid_t uid;
    // A file bound over the other user's: no rename may replace it, so even
    // root's write goes into the file itself.
    bool bound;
};

inline void PrintTo(const Writer& w, std::ostream* out) { *out << w.what; }

// Root replacing the other user's file, and writing into it. An ordinary
// user's write into another user's file always goes into the file itself,
// as a new file of his could not be given that user's ownership: there is no
// replace for him to meet. He is a member of the group the folders are
// shared in, so that the exchange made in his own process may rename the
// other user's names there, as that user would.
inline const Writer Writers[] = {
    {"RootReplacing", 0, false},
    {"RootIntoTheFileItself", 0, true},
    {"OrdinaryUserIntoTheFileItself", Unprivileged::Uid, false},
};

inline std::string WriterName(const testing::TestParamInfo<Writer>& info) { return info.param.what; }

class Attack {
public:
    // In `shared`, the other user's folder d holding his precious (`his`
    // bytes, mode 666), his link l to a new folder of the writer's holding
    // the writer's precious (mode 600), and his link at `out`, a name in
    // `shared`, that says d/precious.
    Attack(const std::string& shared, const std::string& out, const Writer& writer, const std::string& his)
        : writer_(writer.uid), his_(his) {
        namespace fs = std::filesystem;
        Unprivileged::LetIn();
        std::string at = fs::absolute(shared).lexically_normal().string();
        if (at.size() > 1 && at.back() == '/') at.pop_back();  // "." comes out as "/the/folder/"
        d_ = at + "/d";
        l_ = at + "/l";
        out_ = fs::absolute(out).lexically_normal().string();
        mine_ = TestDir::MakeFolder("mine-");
        secret_ = mine_ + "/precious";
        ScratchDir::Write(secret_, WritersOwn);
        std::string made = TestDir::File("report-XXXXXX");
        const int fd = ::mkstemp(made.data());
        report_ = made;
        const bool ready = fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0 && Give(mine_, writer_, 0700) &&
                           Give(secret_, writer_, 0600) && ::mkdir(d_.c_str(), 0) == 0 && Give(d_, Attacker, 0777) &&
                           ::lstat(secret_.c_str(), &before_) == 0;
        if (!ready) {
            why_ = std::string("cannot make the attack's files: ") + std::strerror(errno);
            return;
        }
        if (writer.bound) {
            const std::string folder = TestDir::MakeFolder("his-");
            hisFile_ = folder + "/precious";
            ScratchDir::Write(hisFile_, his);
            bound_ = std::make_unique<BoundFile>(hisFile_, d_ + "/precious");
            if (!bound_->Bound()) {
                why_ = bound_->Why();
                return;
            }
        } else {
            hisFile_ = d_ + "/precious";
            ScratchDir::Write(hisFile_, his);
        }
        if (!Give(hisFile_, Attacker, 0666) || !SharedFolder::Plant(l_, mine_, Attacker) ||
            !SharedFolder::Plant(out_, "d/precious", Attacker))
            why_ = std::string("cannot make the attack's files: ") + std::strerror(errno);
    }
    // The exchange undone, so that the bound file is unbound where it was
    // bound.
    ~Attack() {
        Disarm();
        if (Real() == l_) ::renameat2(AT_FDCWD, d_.c_str(), AT_FDCWD, l_.c_str(), RENAME_EXCHANGE);
    }
    Attack(const Attack&) = delete;
    Attack& operator=(const Attack&) = delete;

    // Why the attack could not be made; empty when it was.
    const std::string& Why() const { return why_; }

    // The exchange at step n of the write after it reads the link, in this
    // process and those it forks.
    void Arm(int n) const {
        ::setenv("OSTRA_SWAP_AFTER_LINK", out_.c_str(), 1);
        ::setenv("OSTRA_SWAP_EXCHANGE", (d_ + ":" + l_).c_str(), 1);
        ::setenv("OSTRA_SWAP_AT", std::to_string(n).c_str(), 1);
        ::setenv("OSTRA_SWAP_REPORT", report_.c_str(), 1);
    }
    // No exchange at the test's own looks.
    static void Disarm() {
        for (const char* name : {"OSTRA_SWAP_AFTER_LINK", "OSTRA_SWAP_EXCHANGE", "OSTRA_SWAP_AT", "OSTRA_SWAP_REPORT"})
            ::unsetenv(name);
    }

    // Where the exchange was made, as the library says it; empty when the
    // write made fewer steps.
    std::string Swapped() const {
        std::string said = ScratchDir::Read(report_);
        while (!said.empty() && said.back() == '\n') said.pop_back();
        return said;
    }

    // Whether the library made the exchange at a step in the other user's
    // folder, open already (as it says "in descriptor D (FOLDER)").
    bool InHisFolder(const std::string& swapped) const {
        return swapped.find(" in descriptor ") != std::string::npos && swapped.ends_with(" (" + d_ + ")");
    }

    // What the write changed that it must not have, in words; empty when
    // nothing. `written`: the write says it was made, and the other user's
    // file must then hold what `holdsOutput` takes for its output; else that
    // file keeps its bytes.
    std::string Faults(bool written, const std::function<bool(const std::string&)>& holdsOutput) const {
        std::string wrong;
        auto add = [&wrong](const std::string& text) { wrong += (wrong.empty() ? "" : "; ") + text; };
        struct stat now {};
        ::lstat(secret_.c_str(), &now);
        if (now.st_ino != before_.st_ino || now.st_uid != before_.st_uid || now.st_gid != before_.st_gid ||
            now.st_mode != before_.st_mode)
            add("the writer's precious was replaced or handed over: inode " + std::to_string(now.st_ino) + ", uid " +
                std::to_string(now.st_uid) + ", mode " + Octal(now.st_mode) + ", was inode " +
                std::to_string(before_.st_ino) + ", uid " + std::to_string(before_.st_uid) + ", mode " +
                Octal(before_.st_mode));
        const std::string bytes = ScratchDir::Read(secret_);
        if (bytes != WritersOwn) add("the writer's precious was written: " + std::to_string(bytes.size()) + " bytes");
        struct stat folder {};
        ::lstat(mine_.c_str(), &folder);
        if (folder.st_uid != writer_ || (folder.st_mode & 07777) != 0700)
            add("the writer's folder is now uid " + std::to_string(folder.st_uid) + ", mode " + Octal(folder.st_mode));
        if (Entries(mine_) != std::vector<std::string>{"precious"}) add("in the writer's folder: " + Names(mine_));
        const std::string real = Real();
        if (real.empty()) {
            add("the other user's folder is neither d nor l");
            return wrong;
        }
        if (Entries(real) != std::vector<std::string>{"precious"}) add("in the other user's folder: " + Names(real));
        const std::string his = hisFile_.starts_with(d_ + "/") ? real + "/precious" : hisFile_;
        struct stat theirs {};
        ::lstat(his.c_str(), &theirs);
        if (theirs.st_uid != Attacker || (theirs.st_mode & 07777) != 0666)
            add("the other user's precious is now uid " + std::to_string(theirs.st_uid) + ", mode " +
                Octal(theirs.st_mode));
        const std::string holds = ScratchDir::Read(his);
        if (written && !holdsOutput(holds))
            add("written, but the other user's precious does not hold the output: " + std::to_string(holds.size()) +
                " bytes");
        if (!written && holds != his_) add("not written, but the other user's precious was");
        std::error_code ec;
        if (std::filesystem::read_symlink(out_, ec) != "d/precious") add("the link at " + out_ + " was changed");
        return wrong;
    }

private:
    // The other user's folder, whichever of d and l is its name now.
    std::string Real() const {
        struct stat atD {};
        struct stat atL {};
        const bool inD = ::lstat(d_.c_str(), &atD) == 0 && S_ISDIR(atD.st_mode);
        const bool inL = ::lstat(l_.c_str(), &atL) == 0 && S_ISDIR(atL.st_mode);
        return inD == inL ? std::string() : inD ? d_ : l_;
    }
    static bool Give(const std::string& path, uid_t owner, mode_t mode) {
        return ::lchown(path.c_str(), owner, owner) == 0 && ::chmod(path.c_str(), mode) == 0;
    }
    static std::string Octal(mode_t mode) {
        char text[16];
        std::snprintf(text, sizeof text, "%o", unsigned(mode & 07777));
        return text;
    }
    static std::string Names(const std::string& folder) {
        std::string text;
        for (const std::string& n : Entries(folder)) text += (text.empty() ? "" : " ") + n;
        return text;
    }

    uid_t writer_;
    std::string his_;
    std::string d_, l_, out_, mine_, secret_, report_, hisFile_, why_;
    struct stat before_ {};
    std::unique_ptr<BoundFile> bound_;
};

// One write under the attack, with the exchange at each step: `run(n)`
// arranges a fresh attack in `attack`, makes the write as the writer with the
// exchange at step n, and gives what the write said: "written",
// "refused: REASON", or anything else, which is wrong. Steps go on until a
// write makes fewer; the failures name the row, the step and where the
// exchange was made. A writer that walks the name more than once
// (`walkedOnce` false: it reads the file again before it writes it) may
// meet an exchange made in his folder during the first walk at the next
// one, and then refuses the write.
inline void AtEachStep(const std::string& row,
                       const std::function<std::string(int n, std::unique_ptr<Attack>& attack)>& run,
                       const std::function<bool(const std::string&)>& holdsOutput, bool walkedOnce = true) {
    for (int n = 1; n <= MostSteps; ++n) {
        std::unique_ptr<Attack> attack;
        const std::string said = run(n, attack);
        if (attack == nullptr || !attack->Why().empty()) {
            ADD_FAILURE() << row << ", step " << n << ": " << (attack ? attack->Why() : said);
            return;
        }
        const std::string swapped = attack->Swapped();
        const std::string at = row + ", the exchange at step " + std::to_string(n) + " (" +
                               (swapped.empty() ? "none made: fewer steps" : swapped) + ")";
        const bool written = said == "written";
        if (!written && !said.starts_with("refused: ")) ADD_FAILURE() << at << ": the write said " << said;
        if (!swapped.empty() && !swapped.starts_with("swapped at ")) ADD_FAILURE() << at;
        // Once the folder of the file is open, every step is made in it: an
        // exchange after that changes nothing for the write. The steps made
        // in the folders before it are those of the walk to it.
        const bool inFolder = attack->InHisFolder(swapped) || swapped.find(" of descriptor ") != std::string::npos;
        if (inFolder && !written && walkedOnce)
            ADD_FAILURE() << at << ": the exchange came after the folder was opened, yet the write was not made in it: "
                          << said;
        const std::string wrong = attack->Faults(written, holdsOutput);
        if (!wrong.empty()) ADD_FAILURE() << at << ": " << said << "; " << wrong;
        if (swapped.empty()) return;
    }
    ADD_FAILURE() << row << ": the write made more than " << MostSteps << " steps";
}

// Why the rows of `writer` cannot run here, for the test to skip with; empty
// when they can: other users need root, the ordinary user a way to the
// test's folder, a bound file a mount.
inline std::string CannotRun(const Writer& writer) {
    if (!Unprivileged::Root()) return "files of several users need root; run the tests as root";
    if (std::string why = Unprivileged::CannotReach(); !why.empty()) return why;
    if (!writer.bound) return {};
    const std::string probe = TestDir::File("bind-probe");
    ScratchDir::Write(probe, "");
    const BoundFile bound(probe, probe);
    return bound.Why();
}

// Whether the test runs as ctest runs it, with swap_at_open loaded.
inline bool Loaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "swap_at_open") != nullptr;
}

// Runs the write in a forked child that is the writer: root stays root, the
// ordinary user is uid 65534 in the group the folders are shared in. Gives
// what the write gives.
inline std::string AsWriter(uid_t writer, const std::function<std::string()>& write) {
    return Unprivileged::InChild(
        [writer] { return writer == 0 ? std::string() : Unprivileged::DropInto(SharedFolder::Group); }, write);
}

}  // namespace FolderSwap
