// What the settings fuzz targets share: the globals put back to their start
// values, the ranges every loaded setting must lie in, and a load, save and
// load again that must give the same settings.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/machine_core_link.h"
#include "config/rom_list.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "tests/config/start_values.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"

namespace SettingsFuzz {

// A TOS image and a cartridge the inputs may name ("tos.img", "cart.img"),
// so that ROM list entries load.
inline void MakeRomFiles() {
    static const bool made = [] {
        uint8_t tos[64] = {0x60, 0x2E, 0x01, 0x00, 0, 0, 0, 0, 0x00, 0xFC, 0x00, 0x00};
        uint8_t cart[64] = {0xAB, 0xCD, 0xEF, 0x42};
        FUZZ_CHECK(FuzzFolder::WriteFile("tos.img", tos, sizeof tos));
        FUZZ_CHECK(FuzzFolder::WriteFile("cart.img", cart, sizeof cart));
        return true;
    }();
    (void)made;
}

inline void ResetToStartValues() { ResetSettingsToStartValues(); }

// The file form parsed, written and parsed again gives the same text.
template <class File>
void CheckReparses(std::string_view text) {
    File file;
    file.Parse(text);
    const std::string once = file.Serialize();
    File again;
    again.Parse(once);
    FUZZ_CHECK(again.Serialize() == once);
}

struct Values {
    std::vector<int32_t> numbers;
    std::vector<std::string> texts;
    bool operator==(const Values&) const = default;
};

// A text as an INI file gives it back: one line, without blanks at its end.
inline std::string OneLine(const char* text, bool ini) {
    std::string s = text;
    if (!ini) return s;
    s = s.substr(0, s.find_first_of("\r\n"));
    return s.substr(0, s.find_last_not_of(" \t") + 1);
}

inline Values Take(bool ini) {
    Values v;
    v.numbers = {ForceVBLSync,      FrameSkip,     VideoDevice,
                 VideoAdapter,      VideoRefresh,  bFullscreen,
                 bAskFullscreen,    bConfirmQuit,  bForceDesktop,
                 nCurrentSlot,      RAMSize,       FastDisk,
                 YMSound,           bDacSound,     bLowPass,
                 bProfile,          bSoundDebug,   DiskSound,
                 Machine,           bDontShow,     bSoundStickyFocus,
                 bSoundStereo,      bDefautMemRun, bUseJoystick,
                 bArrowForJoystick, bUseTexture,   bUseTextureFiltering,
                 g_softwareMode,    FullSpeed,     AutoInsertDiskA,
                 FloppyAProtected,  AutoAskReset,  g_romList.Count()};
    v.texts = {OneLine(DriveA, ini), OneLine(DriveB, ini), OneLine(Directory, ini)};
    for (int n = 0; n < g_romList.Count(); ++n) {
        const int id = g_romList.IdAt(n);
        v.texts.push_back(g_romList.PathById(id));
        v.numbers.push_back(g_romList.IsActive(id));
    }
    return v;
}

inline void CheckRanges() {
    auto isSwitch = [](int32_t v) { return v == 0 || v == 1; };
    FUZZ_CHECK(FrameSkip >= FrameSkipMin && FrameSkip <= FrameSkipMax);
    FUZZ_CHECK(VideoAdapter >= 0 && VideoRefresh >= 0);
    FUZZ_CHECK(RAMSize >= 0 && RAMSize <= 3);
    FUZZ_CHECK(g_softwareMode >= 0 && g_softwareMode <= 3);
    FUZZ_CHECK(nCurrentSlot == -1);
    for (int32_t v :
         {ForceVBLSync, bConfirmQuit,      bForceDesktop, FastDisk,  YMSound,           bDacSound,        bLowPass,
          bProfile,     bSoundDebug,       DiskSound,     Machine,   bSoundStickyFocus, bSoundStereo,     bDefautMemRun,
          bUseJoystick, bArrowForJoystick, bUseTexture,   FullSpeed, AutoInsertDiskA,   FloppyAProtected, AutoAskReset})
        FUZZ_CHECK(isSwitch(v));
    FUZZ_CHECK(g_romList.Count() <= 1024);  // the most a stored count gives
    for (const char* text : {DriveA, DriveB, Directory}) FUZZ_CHECK(std::strlen(text) < SettingsTextCapacity);
}

// Loads the settings (from the INI file when it is there, else from the
// registry), writes them back through the same back end, and loads again:
// the second load gives what the first gave.
template <class Store>
void LoadSaveLoad(const char* storeName) {
    constexpr bool ini = std::is_same_v<Store, IniSettingsStore>;
    MakeRomFiles();
    ResetToStartValues();
    Settings::Load();
    CheckRanges();
    const Values first = Take(ini);
    {
        Store store;
        store.Open(storeName);
        Settings::WriteAll(store);
        store.Close();
    }
    ResetToStartValues();
    Settings::Load();
    FUZZ_CHECK(Take(ini) == first);
    ResetToStartValues();
}

}  // namespace SettingsFuzz
