// The folder a write is made in, opened once.
//
// A path is looked up anew at every call that names it, and any folder on
// its way that someone else may rename can lead each call somewhere else: a
// folder of his swapped for a link to another user's folder between two
// steps of one write would send the steps after the swap there. So once a
// name's links are followed, the folder of the file they end at is opened,
// the file there is judged on that handle, and every later step of the
// write (the looks at the file, the temporary file, the rename, the write
// into the file itself, the copies kept beside it, the sync) is made
// relative to it: it goes into the folder that was judged, whatever names
// it has by then, or fails.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "files/links.h"
#include "files/walk.h"

namespace AtomicFile {

class OpenFolder {
public:
    // Walks `path` (walk.h) to the folder of the file it ends at, keeps that
    // folder open, and judges the file at its name there (Judge). False,
    // with errno and `why` in words, when the walk fails (a part that cannot
    // be opened, a link that may not be followed, links that never end), the
    // file cannot be looked at, or another user's link the name led through
    // leads to a file that is not his.
    bool Open(const std::string& path, std::string& why);
    // Opens the folder `folder` itself, walked as Open walks a name, to make
    // new files in it; no file in it is judged. False, with errno, and `why`
    // in words when given.
    bool OpenItself(const std::string& folder);
    bool OpenItself(const std::string& folder, std::string& why);
    // The working folder.
    bool OpenWorking() { return OpenItself("."); }

    bool IsOpen() const { return handle_ != nullptr; }
    // The folder, open with O_PATH: a folder for the *at calls, fstat and
    // fstatfs, and nothing else.
    int Fd() const;
    // The file's name in the folder (empty for OpenItself).
    const std::string& Name() const { return name_; }
    // The path the file was found at, the folder's path and a name in the
    // folder as a path: for words only, never to be looked up again.
    const std::string& Target() const { return target_; }
    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const;

    // What the file at Name() was when judged: `there` false when nothing was.
    bool There() const { return there_; }
    const struct stat& Judged() const { return judged_; }

    // Looks at the file at Name() as it is now, without following a link,
    // and judges it as Open does: 0 with `st` (ENOENT when nothing is
    // there), or LinkRefused with `why` for a file that another user's
    // link on the way may not lead to, or a link where none was (ChangedFile).
    int Judge(struct stat& st, std::string& why) const;

    // The steps of a write, all in the folder, none following a link at its
    // name: 0 or -1 (a descriptor for OpenFile, MakeNew) with errno.
    int Look(const std::string& name, struct stat& st) const;  // fstatat
    int LookAtItself(struct stat& st) const;                   // fstat of the folder
    // openat with O_NOFOLLOW and O_CLOEXEC added (and O_NOFOLLOW left out for
    // a file of /proc that names an open file with no name: `follow`).
    int OpenFile(const std::string& name, int flags, mode_t mode = 0, bool follow = false) const;
    // A new file at `pattern`, whose last six characters are XXXXXX and become
    // a name that no file has, made never over one that is there, through no
    // link, open for reading and writing and to its owner alone (0600);
    // `pattern` learns the name.
    int MakeNew(std::string& pattern) const;
    int Rename(const std::string& from, const std::string& to) const;
    // The rename that never takes a name that is there: -1 with EEXIST then.
    int RenameNoReplace(const std::string& from, const std::string& to) const;
    int Remove(const std::string& name) const;
    // Brings the folder's last changes (a rename, a file made or removed) to
    // the disk.
    void Sync() const;
    // The longest name the folder takes.
    size_t NameMax() const;

private:
    struct Handle {
        int fd = -1;
        ~Handle();
    };
    // Takes the folder a walk ended in.
    void Adopt(Walked& walked);

    std::shared_ptr<const Handle> handle_;
    std::string target_, path_, name_;
    bool there_ = false;
    struct stat judged_ {};
    bool onProc_ = false;
    // Other users' links the name's last part led through, whose owners must
    // each own the file at it.
    std::vector<TheirLink> theirs_;
};

}  // namespace AtomicFile
