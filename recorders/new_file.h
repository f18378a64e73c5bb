// Output files of the recorders. A recording never replaces a file by
// accident: a new file is created only when nothing has its name (a file, a
// directory, or a symbolic link, even a dangling one), atomically, so a name
// chosen a moment before cannot be taken over in between. A file the user
// agreed to replace is replaced only while its name still leads to it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

#include "files/links.h"
#include "files/open_folder.h"

// A new file open for writing ("wb"), made in the folder that the walk of
// the name's folder reaches (AtomicFile::Walk: never through another user's
// link in a shared folder to a folder not his); null when the name is taken
// or the file cannot be created (errno tells which, AtomicFile::LinkRefused
// for a link on the way that may not be followed).
std::FILE* CreateNewFile(const char* path);

// The file a name led to when the user agreed to replace it: the name
// walked as AtomicFile::Walk walks it (never through another user's link in
// a shared folder), and the file they end at, known by its device
// and inode, so that only that file is replaced however long the user takes
// before it is written.
struct ChosenFile {
    std::string path;               // the name as chosen
    AtomicFile::OpenFolder folder;  // the folder of the file it led to, in which it is written
    std::string target;             // the file it led to, for words
    bool there = false;             // something was there (else a new file is made)
    dev_t device = 0;
    ino_t inode = 0;
    mode_t kind = 0;  // S_IFREG, S_IFCHR, ...
};

// The reason StillChosen gives for a name that now leads elsewhere.
inline constexpr const char* NotChosenText = "the name no longer leads to the file chosen to be replaced";

// Takes what path leads to now, and opens its folder; false, with errno and
// why, when its links cannot be followed (one that another user put in a
// shared folder, links that never end, another user's link to a file that
// is not his), or when it is a FIFO that may not be written straight
// (AtomicFile::StraightRefusal: another user's in a shared folder).
bool TakeChosenFile(const std::string& path, ChosenFile& chosen, std::string& why);
// Whether the name still leads to the chosen file, and the file at its name
// in the folder opened is still that file: 0 when it is, else
// AtomicFile::ChangedFile (another file, a link to one, or nothing), or the
// errno of links that may not be followed (AtomicFile::LinkRefused), with
// why in words.
int StillChosen(const ChosenFile& chosen, std::string& why);
// The same for an open descriptor of the file the name led to: whether it is
// the chosen one.
bool IsChosen(int fd, const ChosenFile& chosen);

// The file behind an open output stream, so that a recording's clean-up can
// tell it from whatever else its name may name: a device the user chose to
// write over, or a file someone else put there since.
struct MadeFile {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
};
MadeFile MadeFileOf(std::FILE* file);

// Removes `path` only when it still names `made` and that is a regular file,
// in the folder its walk reaches.
void RemoveMadeFile(const char* path, const MadeFile& made);

// Whether anything has that name: a file of any kind (a FIFO, a device, one
// the user may not read), a directory or a symbolic link, even a dangling
// one. The name is only looked at, never opened, so nothing behind it can
// hold up the look; it is looked at in the folder its walk reaches, and a
// folder that cannot be reached holds nothing.
bool NameTaken(const char* path);

// A recorder's numbered file names (shot/NAME_000.bmp, Sound/song_001.wav):
// puts the name of that number into the recorder's own buffer and gives it.
using NumberedName = std::function<const char*(int number)>;

// The first number from `first` up whose name is not taken; the buffer is
// left holding that name.
int ChooseNumber(const NumberedName& nameOf, int first = 0);

// A new file under the name of `number`, as CreateNewFile makes it. A name
// taken since it was chosen is passed by for the next free number, so that
// `number` and the buffer end up naming the file made (or the last name
// tried, when the file cannot be made for another reason). A folder that
// AtomicFile::MayUseHere does not let be used takes no file: null, with
// EACCES, once standard error has said why.
std::FILE* CreateNumberedFile(const NumberedName& nameOf, int& number);

// Why a file could not be made or written: errno as the first failing step
// left it, kept from the steps after it (more writes, the close, removing
// the broken file) that set errno again.
struct WriteFailure {
    int error = 0;
    // Passes `ok` through; at a failure keeps errno when none is kept yet.
    bool Check(bool ok);
};

// The system's text for a kept errno, or `otherwise` when none was kept.
std::string FailureReason(int error, const char* otherwise);
