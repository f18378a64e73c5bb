// Every user setting, a global named after its key, with its loading at start
// and its saving at exit. Settings come from the "-autorun" file, else from
// "./Ostra.ini" when it opens, else from the settings registry; at exit both
// the INI file and the registry are written (nothing under "-autorun"). The
// ROM image list is kept with them in section "ROMS".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SettingsStore;

constexpr int SettingsTextCapacity = 512;
// Vertical blanks waited per picture: the range the options page offers.
constexpr int32_t FrameSkipMin = 1;
constexpr int32_t FrameSkipMax = 9;

// Graphics
extern int32_t ForceVBLSync;
extern int32_t FrameSkip;
extern int32_t VideoDevice;
extern int32_t VideoAdapter;
extern int32_t VideoRefresh;
extern bool bFullscreen;
extern bool bAskFullscreen;
extern int32_t bConfirmQuit;
extern int32_t bForceDesktop;
extern int32_t nCurrentSlot;

// Machine
extern int32_t RAMSize;
extern int32_t FastDisk;
extern int32_t YMSound;
extern int32_t bDacSound;
extern int32_t bLowPass;
extern int32_t bProfile;
extern int32_t bSoundDebug;
extern int32_t DiskSound;
extern int32_t Machine;
extern int32_t bDontShow;
extern int32_t bSoundStickyFocus;
extern int32_t bSoundStereo;
extern int32_t bDefautMemRun;
extern int32_t bUseJoystick;
extern int32_t bArrowForJoystick;
extern int32_t bUseTexture;
extern bool bUseTextureFiltering;
extern int32_t g_softwareMode;
extern int32_t FullSpeed;

// Disks
extern char DriveA[SettingsTextCapacity];
extern char DriveB[SettingsTextCapacity];
extern char Directory[SettingsTextCapacity];
extern int32_t AutoInsertDiskA;
extern int32_t FloppyAProtected;
extern int32_t AutoAskReset;

namespace Settings {

// The INI file and the registry key path the settings live in.
inline constexpr const char* IniPath = "./Ostra.ini";
inline constexpr const char* RegistryKeyPath = "SOFTWARE\\Ostra";

// A settings file that a save could not write, with the system's reason (an
// errno value), and that reason in words.
struct SaveFailure {
    std::string path;
    int error;
    std::string why;
};

// A settings file that is there but could not be read, with why (the
// system's text, "Not a regular file", too large, or the words of the link
// rule naming another user's link that the name may not be followed through). Its user's own lines
// are in it, so nothing replaces it for the rest of the run. With `refused`,
// a file that was read but that this user may not write, with why
// (AtomicFile::RefusalText: marked read-only, append-only, not theirs to
// write): it is not written for the rest of the run either.
struct ReadFailure {
    std::string path;
    std::string reason;
    bool refused = false;
};

// Fills every setting and the ROM list, once at start. An INI file that
// cannot be read counts as not there: the registry is read instead. Gives
// the files that could not be read, and those read that may not be replaced
// (none under "-autorun", which writes nothing).
std::vector<ReadFailure> Load();
// Writes them back at exit to both back ends; nothing under "-autorun". Gives
// the files that could not be written (the INI file, the registry's file).
// A file that the load could not read or may not replace is not written; one
// found so only now is not written either, and goes to `leftAsItIs`.
std::vector<SaveFailure> Save(std::vector<ReadFailure>* leftAsItIs = nullptr);
// Writes the ROM list and every setting through an opened store.
void WriteAll(SettingsStore& store);

}  // namespace Settings
