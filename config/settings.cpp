// Loading and saving every setting through a settings store.
#include "config/settings.h"

#include "config/machine_core_link.h"
#include "config/rom_list.h"
#include "config/settings_store.h"
#include "files/working_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

int32_t ForceVBLSync = 0;
int32_t FrameSkip = 0;
int32_t VideoDevice = 0;
int32_t VideoAdapter = 0;
int32_t VideoRefresh = 0;
bool bFullscreen = false;
bool bAskFullscreen = true;
int32_t bConfirmQuit = 1;
int32_t bForceDesktop = 0;
int32_t nCurrentSlot = 0;

int32_t RAMSize = 2;
int32_t FastDisk = 0;
int32_t YMSound = 1;
int32_t bDacSound = 1;
int32_t bLowPass = 1;
int32_t bProfile = 0;
int32_t bSoundDebug = 0;
int32_t DiskSound = 1;
int32_t Machine = 0;
int32_t bDontShow = 0;
int32_t bSoundStickyFocus = 0;
int32_t bSoundStereo = 0;
int32_t bDefautMemRun = 1;
int32_t bUseJoystick = 0;
int32_t bArrowForJoystick = 1;
int32_t bUseTexture = 0;
bool bUseTextureFiltering = false;
int32_t g_softwareMode = 1;
int32_t FullSpeed = 0;

char DriveA[SettingsTextCapacity] = {};
char DriveB[SettingsTextCapacity] = {};
char Directory[SettingsTextCapacity] = {};
int32_t AutoInsertDiskA = 1;
int32_t FloppyAProtected = 0;
int32_t AutoAskReset = 1;

namespace {

// A path longer than its field would name another file if cut, so it is not
// taken at all: the field stays empty.
void ReadPath(SettingsStore& store, const char* key, char* field) {
    char buffer[SettingsTextCapacity + 1];
    store.ReadString(key, buffer, sizeof buffer, nullptr);
    if (std::strlen(buffer) < SettingsTextCapacity)
        std::strcpy(field, buffer);
    else
        field[0] = '\0';
}

constexpr int32_t MaxStoredRomEntries = 1024;

// A stored count of ROM entries: none below 0. A damaged or hostile file can
// claim billions of entries; no real list comes near the limit, and walking
// such a count would stall the start-up.
int32_t ReadRomCount(SettingsStore& store) {
    return std::clamp(store.ReadInt("Count", 0), int32_t{0}, MaxStoredRomEntries);
}

// An integer setting with the range its page or its use allows; a stored value
// outside it takes the default.
int32_t ReadInRange(SettingsStore& store, const char* key, int32_t defaultValue, int32_t low, int32_t high) {
    const int32_t v = store.ReadInt(key, defaultValue);
    return v < low || v > high ? defaultValue : v;
}

// A setting shown as a check box or a pair of radio buttons: 0 or 1.
int32_t ReadSwitch(SettingsStore& store, const char* key, int32_t defaultValue) {
    return ReadInRange(store, key, defaultValue, 0, 1);
}

void LoadRomList(SettingsStore& store) {
    store.OpenSection("ROMS", false);
    const int32_t count = ReadRomCount(store);
    // From the highest position down, each at the head: position 0 ends up
    // at the head again.
    for (int32_t n = count - 1; n >= 0; --n) {
        char key[32];
        // One byte more than an entry's path holds, so that an over-long path
        // reaches RomList::Add whole enough to be refused, not cut.
        char path[RomPathCapacity + 1];
        std::snprintf(key, sizeof key, "ROM%d", n);
        store.ReadString(key, path, sizeof path, nullptr);
        int id = g_romList.Add(path);
        std::snprintf(key, sizeof key, "Active%d", n);
        if (store.ReadInt(key, 0) != 0) g_romList.Select(id);
    }
    store.CloseSection();
}

void LoadFrom(SettingsStore& store) {
    LoadRomList(store);

    store.OpenSection("Graphics", false);
    constexpr int32_t Unbounded = std::numeric_limits<int32_t>::max();
    ForceVBLSync = ReadSwitch(store, "ForceVBLSync", 0);
    FrameSkip = std::clamp(store.ReadInt("FrameSkip", 0), FrameSkipMin, FrameSkipMax);
    VideoDevice = store.ReadInt("VideoDevice", 0);
    VideoAdapter = ReadInRange(store, "VideoAdapter", 0, 0, Unbounded);
    VideoRefresh = ReadInRange(store, "VideoRefresh", 0, 0, Unbounded);
    bFullscreen = store.ReadInt("bFullscreen", 0) != 0;
    bAskFullscreen = store.ReadInt("bAskFullscreen", 1) != 0;
    bConfirmQuit = ReadSwitch(store, "bConfirmQuit", 1);
    bForceDesktop = ReadSwitch(store, "bForceDesktop", 0);
    nCurrentSlot = -1;  // never restored: no slot is chosen at start
    store.CloseSection();

    store.OpenSection("Machine", false);
    RAMSize = store.ReadInt("RAMSize", 2);
    FastDisk = ReadSwitch(store, "FastDisk", 0);
    YMSound = ReadSwitch(store, "YMSound", 1);
    bDacSound = ReadSwitch(store, "bDacSound", 1);
    bLowPass = ReadSwitch(store, "bLowPass", 1);
    bProfile = ReadSwitch(store, "bProfile", 0);
    bSoundDebug = ReadSwitch(store, "bSoundDebug", 0);
    DiskSound = ReadSwitch(store, "DiskSound", 1);
    Machine = ReadSwitch(store, "Machine", 0);
    bDontShow = store.ReadInt("bDontShow", 0);
    bSoundStickyFocus = ReadSwitch(store, "bSoundStickyFocus", 0);
    bSoundStereo = ReadSwitch(store, "bSoundStereo", 0);
    bDefautMemRun = ReadSwitch(store, "bDefautMemRun", 1);
    bUseJoystick = ReadSwitch(store, "bUseJoystick", 0);
    bArrowForJoystick = ReadSwitch(store, "bArrowForJoystick", 1);
    bUseTexture = store.ReadInt("bUseTexture", 0) != 0 ? 1 : 0;
    bUseTextureFiltering = store.ReadInt("bUseTextureFiltering", 0) != 0;
    g_softwareMode = ReadInRange(store, "g_softwareMode", 1, 0, 3);
    FullSpeed = ReadSwitch(store, "FullSpeed", 0);
    RAMSize &= 3;
    store.CloseSection();

    store.OpenSection("Disks", false);
    ReadPath(store, "DriveA", DriveA);
    ReadPath(store, "DriveB", DriveB);
    ReadPath(store, "Directory", Directory);
    AutoInsertDiskA = ReadSwitch(store, "AutoInsertDiskA", 1);
    FloppyAProtected = ReadSwitch(store, "FloppyAProtected", 0);
    AutoAskReset = ReadSwitch(store, "AutoAskReset", 1);
    store.CloseSection();
}

// The files the load found there but could not read: the save leaves them
// alone even when they have become readable since, as what they hold was
// never read into the settings it would write. So too the files it read but
// may not replace: what the user protected stays so for the whole run.
bool g_iniLeftAlone = false;
bool g_registryLeftAlone = false;

}  // namespace

namespace Settings {

std::vector<ReadFailure> Load() {
    std::vector<ReadFailure> failures;
    g_iniLeftAlone = g_registryLeftAlone = false;
    IniSettingsStore ini;
    ini.Open(g_autorun ? g_autorunPath : IniPath);
    // Another user's settings file in a folder anyone may write is not read
    // as this user's settings, nor written at the exit.
    const bool own = g_autorun || AtomicFile::MayUseHere(IniPath);
    if (!own) g_iniLeftAlone = true;
    if (own && (ini.Read() || g_autorun)) {
        LoadFrom(ini);
        ini.Close();
        if (!ini.Unreadable().empty()) failures.push_back({ini.path, ini.Unreadable()});
        if (!g_autorun && !ini.Refused().empty()) {
            failures.push_back({ini.path, ini.Refused(), true});
            g_iniLeftAlone = true;
        }
        return failures;
    }
    if (!ini.Unreadable().empty()) {
        failures.push_back({IniPath, ini.Unreadable()});
        g_iniLeftAlone = true;
    }
    ini.Close();

    RegistrySettingsStore registry;
    registry.Open(RegistryKeyPath);
    LoadFrom(registry);
    registry.Close();
    if (!registry.Unreadable().empty()) {
        failures.push_back({registry.FilePath(), registry.Unreadable()});
        g_registryLeftAlone = true;
    }
    if (!registry.Refused().empty()) {
        failures.push_back({registry.FilePath(), registry.Refused(), true});
        g_registryLeftAlone = true;
    }
    return failures;
}

std::vector<SaveFailure> Save(std::vector<ReadFailure>* leftAsItIs) {
    std::vector<SaveFailure> failures;
    if (g_autorun) return failures;
    auto tellLeft = [leftAsItIs](const std::string& path, const std::string& reason, bool refused) {
        if (leftAsItIs != nullptr && !reason.empty()) leftAsItIs->push_back({path, reason, refused});
    };
    if (!g_iniLeftAlone && AtomicFile::MayUseHere(IniPath)) {
        IniSettingsStore ini;
        ini.Open(IniPath);
        WriteAll(ini);
        ini.Close();
        tellLeft(IniPath, ini.Unreadable(), false);
        tellLeft(IniPath, ini.Refused(), true);
        if (ini.WriteError() != 0) failures.push_back({IniPath, ini.WriteError(), ini.WriteWhy()});
    }
    if (!g_registryLeftAlone) {
        RegistrySettingsStore registry;
        registry.Open(RegistryKeyPath);
        WriteAll(registry);
        registry.Close();
        tellLeft(registry.FilePath(), registry.Unreadable(), false);
        tellLeft(registry.FilePath(), registry.Refused(), true);
        if (registry.WriteError() != 0)
            failures.push_back({registry.FilePath(), registry.WriteError(), registry.WriteWhy()});
    }
    return failures;
}

void WriteAll(SettingsStore& store) {
    store.OpenSection("ROMS", true);
    // Entries stored past the new end are removed, not left behind as stale paths.
    const int32_t stored = ReadRomCount(store);
    int count = g_romList.Count();
    store.WriteInt("Count", count);
    for (int n = count; n < stored; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "ROM%d", n);
        store.DeleteKey(key);
        std::snprintf(key, sizeof key, "Active%d", n);
        store.DeleteKey(key);
    }
    for (int n = count - 1; n >= 0; --n) {
        int id = g_romList.IdAt(n);
        if (id == -1) continue;
        char key[32];
        std::snprintf(key, sizeof key, "ROM%d", n);
        store.WriteString(key, g_romList.PathById(id));
        std::snprintf(key, sizeof key, "Active%d", n);
        store.WriteInt(key, g_romList.IsActive(id));
    }
    store.CloseSection();

    store.OpenSection("Graphics", true);
    store.WriteInt("ForceVBLSync", ForceVBLSync);
    store.WriteInt("FrameSkip", FrameSkip);
    store.WriteInt("VideoDevice", VideoDevice);
    store.WriteInt("VideoAdapter", VideoAdapter);
    store.WriteInt("VideoRefresh", VideoRefresh);
    store.WriteInt("bFullscreen", bFullscreen ? 1 : 0);
    store.WriteInt("bAskFullscreen", bAskFullscreen ? 1 : 0);
    store.WriteInt("bConfirmQuit", bConfirmQuit);
    store.WriteInt("nCurrentSlot", nCurrentSlot);
    store.WriteInt("bForceDesktop", bForceDesktop);
    store.CloseSection();

    store.OpenSection("Machine", true);
    store.WriteInt("RAMSize", RAMSize);
    store.WriteInt("FastDisk", FastDisk);
    store.WriteInt("YMSound", YMSound);
    store.WriteInt("bDACSound", bDacSound);
    store.WriteInt("bLowPass", bLowPass);
    store.WriteInt("bProfile", bProfile);
    store.WriteInt("bSoundDebug", bSoundDebug);
    store.WriteInt("bUseJoystick", bUseJoystick);
    store.WriteInt("bArrowForJoystick", bArrowForJoystick);
    store.WriteInt("bUseTexture", bUseTexture);
    store.WriteInt("bUseTextureFiltering", bUseTextureFiltering ? 1 : 0);
    store.WriteInt("g_softwareMode", g_softwareMode);
    store.WriteInt("FullSpeed", FullSpeed);
    store.WriteInt("bDontShow", bDontShow);
    store.WriteInt("bSoundStickyFocus", bSoundStickyFocus);
    store.WriteInt("bSoundStereo", bSoundStereo);
    store.WriteInt("DiskSound", DiskSound);
    store.WriteInt("Machine", Machine);
    store.WriteInt("bDefautMemRun", bDefautMemRun);
    store.CloseSection();

    store.OpenSection("Disks", true);
    store.WriteString("DriveA", DriveA);
    store.WriteString("DriveB", DriveB);
    store.WriteString("Directory", Directory);
    store.WriteInt("AutoInsertDiskA", AutoInsertDiskA);
    store.WriteInt("FloppyAProtected", FloppyAProtected);
    store.WriteInt("AutoAskReset", AutoAskReset);
    store.CloseSection();
}

}  // namespace Settings
