// Options page: controls, their enabling rules, the settings they write and
// the ROM list.
#include "ui/options_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/rom_list.h"
#include "config/settings.h"
#include "files/shown.h"
#include "input/host_input.h"
#include "machine/machine_reset.h"
#include "machine/memory.h"
#include "ui/menu_actions.h"
#include "video/display.h"

const RomColumnInfo g_romListColumns[RomColumnCount] = {
    {"Filename", 100}, {"Type", 80}, {"Base", 60}, {"Ver", 40}, {"Date", 70}, {"Country", 100}, {"Active", 60},
};

namespace {

// Indexed by the country code that RomListCell() takes from the ROM's header, so the order must
// not change.
const char* const kCountryNames[] = {
    "USA",
    "Germany",
    "France",
    "United Kingdom",
    "Spain",
    "Italy",
    "Sweden",
    "Switzerland - French)",
    "Switzerland - German)",
    "Turkey",
    "Finland",
    "Norway",
    "Denmark",
    "Saudi Arabia",
    "Holland",
    "Czechoslovakia",
    "Hungary",
};
constexpr int kCountryCount = sizeof kCountryNames / sizeof kCountryNames[0];
// Indexed by the ROM's kind; RomListCell() checks against a literal 3, which has to grow with this
// table.
const char* const kRomKindNames[] = {"TOS ROM", "Diagnostic", "Application"};

std::string FileNamePart(const char* path) {
    if (path == nullptr) return "";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Put together byte by byte, so the result depends neither on the host's byte order nor on
// alignment. The casts come before the shifts to keep a high first byte out of the sign bit of an
// int.
uint32_t BigEndianLong(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Takes a pointer to the member to test, and answers false when there is no adapter, so the
// options that depend on it are then shown as unavailable.
bool AdapterFlag(bool AdapterRecord::*flag) { return g_adapter != nullptr && g_adapter->*flag; }

}  // namespace

// An id the ROM list does not know gives empty text in each column. AddRomRow() sorts by the text
// returned here for the file name, so changing that text also changes the order of the rows.
std::string RomListCell(int id, int column) {
    const uint8_t* h = g_romList.HeaderById(id);
    const char* path = g_romList.PathById(id);
    if (h == nullptr || path == nullptr) return "";
    const int kind = g_romList.KindById(id);
    const bool tos = kind == Tos;
    char text[128] = "";
    switch (column) {
        case RomFilename: return AtomicFile::Shown(FileNamePart(path));
        case RomType: return kind >= 0 && kind < 3 ? kRomKindNames[kind] : "";
        case RomBase:
            // The base address is the long at offset 8 of the header: bytes 00 FC 00 00 show as
            // "$FC0000".
            if (tos)
                std::snprintf(text, sizeof text, "$%X", BigEndianLong(h + 8));
            else
                std::snprintf(text, sizeof text, "$FA0000");
            return text;
        case RomVer:
            if (tos) std::snprintf(text, sizeof text, "%X.%X", h[2], h[3]);
            return text;
        case RomDate:
            // The date's digits are stored as hexadecimal digits, month first, and are shown day
            // first: bytes 11 20 19 85 from offset 0x18 on give "20/11/1985".
            if (tos) std::snprintf(text, sizeof text, "%X/%X/%X%X", h[0x19], h[0x18], h[0x1a], h[0x1b]);
            return text;
        case RomCountry: {
            if (!tos) return "";
            // The lowest bit of this word tells PAL from NTSC and the bits above it are the
            // country: 3 gives country 1 with the bit set, "Germany (PAL)".
            const int word = (h[0x1c] << 8) | h[0x1d];
            const int country = word >> 1;
            // The table names 17 countries; a higher code shows its number.
            char name[32];
            if (country < kCountryCount)
                std::snprintf(name, sizeof name, "%s", kCountryNames[country]);
            else
                std::snprintf(name, sizeof name, "Country %d", country);
            std::snprintf(text, sizeof text, "%s (%s)", name, (word & 1) ? "PAL" : "NTSC");
            return text;
        }
        case RomActive: return g_romList.IsActive(id) ? "Yes" : "";
        default: return "";
    }
}

OptionsPage::OptionsPage() {
    using K = ControlKind;
    using namespace OptionsId;
    // The constructor writes the controls directly instead of going through Command(), which would
    // store settings again and raise its message boxes each time the page is opened.
    PageControls& c = controls;
    // The dialog's layout, moved where the menu's wider font needs the room.
    c.Add(0, K::Label, "Graphic Options :", 35, 15);
    // Frames and labels share id 0, since they are never looked up; a control that is read or
    // changed later needs an id of its own.
    c.Add(0, K::Frame, "", 5, 30, 160, 105);
    c.Add(0, K::Label, "Hardware Adapter:", 10, 35);
    c.Add(Adapter, K::Combo, "", 10, 45, 150, 10);
    c.Add(CpuRendering, K::Radio, "CPU Rendering", 10, 65);
    // The four modes have consecutive ids, because Command() gets the mode's number by subtracting
    // FirstSoftwareMode. The order of the buttons is therefore the order of the stored values,
    // from 0 for Normal to 3 for Blend.
    c.Add(FirstSoftwareMode + 0, K::Radio, "Normal", 90, 65);
    c.Add(FirstSoftwareMode + 1, K::Radio, "Half (fastest)", 90, 75);
    c.Add(FirstSoftwareMode + 2, K::Radio, "Interlace", 90, 85);
    c.Add(FirstSoftwareMode + 3, K::Radio, "Blend", 90, 95);
    c.Add(GpuTexture, K::Radio, "GPU (Texture)", 10, 110);
    c.Add(Filtering, K::CheckBox, "Bilinear Filtering", 84, 110);
    c.Add(TextureNote, K::Text, "", 10, 120, 150, 8);

    c.Add(0, K::Label, "Emulation Options :", 210, 15);
    c.Add(0, K::Frame, "", 175, 30, 165, 105);
    c.Add(0, K::Label, "Machine", 182, 40);
    c.Add(Stfm, K::Radio, "STFM", 235, 40);
    c.Add(Ste, K::Radio, "STE", 285, 40);
    c.Add(0, K::Label, "RAM Size", 182, 55);
    // As with the software modes, the distance from FirstRam is the value stored in RAMSize: 0 for
    // 512K up to 3 for 4MB.
    c.Add(FirstRam + 0, K::Radio, "512K", 235, 55);
    c.Add(FirstRam + 1, K::Radio, "1MB", 285, 55);
    c.Add(FirstRam + 2, K::Radio, "2MB", 235, 65);
    c.Add(FirstRam + 3, K::Radio, "4MB", 285, 65);
    c.Add(0, K::Label, "Drive Speed", 182, 80);
    c.Add(RealTime, K::Radio, "Real Time", 235, 80);
    c.Add(UltraFast, K::Radio, "Ultra Fast", 235, 90);
    c.Add(0, K::Label, "Emu. Speed", 182, 105);
    c.Add(St8Mhz, K::Radio, "ST 8Mhz", 235, 105);
    c.Add(PcFullSpeed, K::Radio, "PC Full Speed", 235, 115);

    c.Add(0, K::Label, "Sound Options :", 380, 15);
    c.Add(0, K::Frame, "", 350, 30, 170, 105);
    c.Add(0, K::Label, "Sound Engine", 355, 40);
    c.Add(Mono, K::Radio, "Mono", 415, 40);
    c.Add(Stereo, K::Radio, "Stereo", 460, 40);
    c.Add(0, K::Label, "Enable Sound", 355, 60);
    c.Add(Ym2149, K::CheckBox, "YM2149", 415, 60);
    c.Add(SteDac, K::CheckBox, "STE DAC", 415, 70);
    c.Add(DiskNoise, K::CheckBox, "Disk Dive", 415, 80);
    c.Add(0, K::Label, "Sound Quality", 355, 95);
    c.Add(LowPass, K::CheckBox, "Low Pass filter", 420, 95);
    c.Add(0, K::Label, "Loose focus:", 355, 116);
    c.Add(KeepSound, K::CheckBox, "Keep playing sound", 420, 116);

    c.Add(0, K::Label, "Startup", 5, 145);
    c.Add(0, K::Frame, "", 5, 160, 195, 50);
    c.Add(DefaultSnapshotRun, K::CheckBox, "Run default memory snapshot at startup", 10, 165);
    c.Add(AskFullscreen, K::CheckBox, "Ask fullscreen-mode at startup", 10, 175);
    c.Add(Fullscreen, K::CheckBox, "Run Ostra in fullscreen", 10, 185);
    c.Add(ConfirmQuit, K::CheckBox, "Confirm Quit", 10, 195);
    c.Add(0, K::Label, "Keyboard / Joystick", 205, 145);
    c.Add(0, K::Frame, "", 203, 160, 140, 50);
    c.Add(ArrowJoystick, K::CheckBox, "Use arrow keys as joystick", 207, 170);
    c.Add(PcJoystick, K::CheckBox, "Use PC Joystick", 207, 180);
    c.Add(0, K::Label, "Debug features", 380, 145);
    c.Add(0, K::Frame, "", 350, 160, 170, 50);
    c.Add(Profile, K::CheckBox, "Display profiling infos", 355, 170);
    c.Add(SoundDebug, K::CheckBox, "Display sound engine output", 355, 181);

    c.Add(0, K::Label, "Fullscreen mode specific", 5, 235);
    c.Add(0, K::Frame, "", 5, 245, 190, 70);
    c.Add(VblSync, K::CheckBox, "Force PC Video sync.", 10, 255);
    c.Add(0, K::Label, "VBL Sync", 125, 255);
    c.Add(0, K::Label, "Refresh Rate", 10, 266);
    c.Add(Refresh, K::Combo, "", 70, 265, 50, 10);
    c.Add(FrameSkipField, K::Number, "", 125, 265, 20, 10);
    c.Add(FrameSkipArrows, K::UpDown, "", 146, 265, 11, 10);
    c.Add(Desktop, K::CheckBox, "Use Desktop resolution ( PC laptop )", 10, 285);
    c.Add(ModeNote, K::Text, "", 20, 295, 130, 8);

    c.Add(0, K::Line, "", 200, 220, 320, 1);
    c.Add(0, K::Label, "ROM Images :", 205, 231);
    c.Add(Add, K::Button, "&Add", 360, 225, 45, 13);
    c.Add(SetActive, K::Button, "&Set Active", 410, 225, 55, 13);
    c.Add(Delete, K::Button, "&Delete", 470, 225, 50, 13);
    c.Add(RomListView, K::List, "", 200, 245, 320, 75);

    // This comes before the controls are set because it may also change VideoRefresh, when the
    // stored rate is not offered in full screen.
    FillDisplayCombos();
    // The order of this loop matters only among equal file names: AddRomRow() puts a new row after
    // those with the same name, so the ROM at the higher position comes first.
    for (int position = g_romList.Count() - 1; position >= 0; --position) AddRomRow(g_romList.IdAt(position));

    // A stored value out of range is shown as 512K, but RAMSize itself is left alone until the
    // user chooses.
    const int ram = RAMSize >= 0 && RAMSize <= 3 ? RAMSize : 0;
    c.CheckRadio(FirstRam, LastRam, FirstRam + ram);
    // Only the button is disabled: a stored 3 still marks 4MB as the present size.
    c[FirstRam + 3].enabled = false;
    c.CheckRadio(Stfm, Ste, Machine ? Ste : Stfm);
    c.CheckRadio(RealTime, UltraFast, FastDisk ? UltraFast : RealTime);
    c.CheckRadio(Mono, Stereo, bSoundStereo ? Stereo : Mono);
    // Integer settings are compared with 0 because a braced initializer does not accept an int
    // variable for a bool.
    const struct {
        int id;
        bool on;
    } boxes[] = {
        {VblSync, ForceVBLSync != 0},     {Ym2149, YMSound != 0},         {DiskNoise, DiskSound != 0},
        {SteDac, bDacSound != 0},         {LowPass, bLowPass != 0},       {KeepSound, bSoundStickyFocus != 0},
        {Profile, bProfile != 0},         {SoundDebug, bSoundDebug != 0}, {ArrowJoystick, bArrowForJoystick != 0},
        {PcJoystick, bUseJoystick != 0},  {Fullscreen, bFullscreen},      {AskFullscreen, bAskFullscreen},
        {ConfirmQuit, bConfirmQuit != 0}, {Desktop, bForceDesktop != 0},  {DefaultSnapshotRun, bDefautMemRun != 0},
    };
    for (const auto& b : boxes) c[b.id].checked = b.on;
    ShowFrameSkip();
    c[TextureNote].text =
        AdapterFlag(&AdapterRecord::dynamicTextures) ? "(Dynamic-Texture supported)" : "(No Dynamic-Texture)";
    char mode[48];
    std::snprintf(mode, sizeof mode, "( %d*%d )", g_adapter ? g_adapter->width : 0, g_adapter ? g_adapter->height : 0);
    c[ModeNote].text = mode;

    // The DAC's box depends on the machine; Command() repeats this rule whenever the machine is
    // switched.
    c[SteDac].enabled = Machine == 1;
    c[PcJoystick].enabled = g_joystickPresent != 0;
    for (int id : {VblSync, Refresh, Desktop}) c[id].enabled = bFullscreen;
    // Frame skip needs both full screen and the forced sync. Command() later looks at the sync box
    // alone, which is enough because that box is itself enabled only in full screen.
    c[FrameSkipField].enabled = c[FrameSkipArrows].enabled = bFullscreen && ForceVBLSync;
    // In full screen the page shows ST speed and locks the choice, yet FullSpeed keeps its value
    // and is shown again when the page is built in a window.
    if (bFullscreen) {
        c[St8Mhz].enabled = c[PcFullSpeed].enabled = false;
        c.CheckRadio(St8Mhz, PcFullSpeed, St8Mhz);
    } else {
        c.CheckRadio(St8Mhz, PcFullSpeed, FullSpeed ? PcFullSpeed : St8Mhz);
    }
    UpdateRenderControls();
}

void OptionsPage::FillDisplayCombos() {
    adapterLines.clear();
    for (int i = 0; i < g_adapterCount && i < AdapterCapacity; ++i)
        adapterLines.push_back(g_adapters[i].identifier.description);
    // With two adapters, a stored VideoAdapter of 2 leaves no line chosen (-1). The setting itself
    // is not corrected.
    adapterChoice = VideoAdapter >= 0 && VideoAdapter < static_cast<int>(adapterLines.size()) ? VideoAdapter : -1;
    refreshLines.clear();
    refreshChoice = -1;
    // Without an adapter the refresh list stays empty and its choice is -1; both were reset above
    // so that no old lines remain.
    if (g_adapter == nullptr) return;
    const int count = std::min<int>(g_adapter->refreshCount, 32);
    for (int i = 0; i < count; ++i) {
        refreshLines.push_back(std::to_string(g_adapter->refreshRates[i]) + " Hz");
        if (refreshChoice < 0 && g_adapter->refreshRates[i] == VideoRefresh) refreshChoice = i;
    }
    if (refreshChoice < 0 && count > 0) refreshChoice = 0;
    if (bFullscreen && refreshChoice >= 0) VideoRefresh = g_adapter->refreshRates[refreshChoice];
}

// Brings the whole rendering group in line with the settings. The constructor and both rendering
// radios in Command() end here, so a rule about these controls has to be changed only in this
// place.
void OptionsPage::UpdateRenderControls() {
    using namespace OptionsId;
    const bool texture = bUseTexture != 0;
    controls.CheckRadio(CpuRendering, GpuTexture, texture ? GpuTexture : CpuRendering);
    controls[Filtering].checked = bUseTextureFiltering;
    const int mode = g_softwareMode >= 0 && g_softwareMode <= 3 ? g_softwareMode : 0;
    controls.CheckRadio(FirstSoftwareMode, LastSoftwareMode, FirstSoftwareMode + mode);
    // These two depend on what the adapter can do, while the modes and the filter below depend on
    // which rendering is chosen.
    controls[CpuRendering].enabled = AdapterFlag(&AdapterRecord::isR5G6B5);
    controls[GpuTexture].enabled = AdapterFlag(&AdapterRecord::textureSupport);
    for (int id = FirstSoftwareMode; id <= LastSoftwareMode; ++id) controls[id].enabled = !texture;
    controls[Filtering].enabled = texture;
}

void OptionsPage::ShowFrameSkip() {
    // The field is blank while the sync is off, but FrameSkip keeps its number and shows again
    // when the sync is turned on.
    controls[OptionsId::FrameSkipField].text = ForceVBLSync ? std::to_string(FrameSkip) : "";
}

void OptionsPage::AddRomRow(int id) {
    const std::string name = RomListCell(id, RomFilename);
    // Sorted ascending by the first column.
    const auto at = std::upper_bound(romIds_.begin(), romIds_.end(), name, [](const std::string& n, int other) {
        return strcasecmp(n.c_str(), RomListCell(other, RomFilename).c_str()) < 0;
    });
    // The row is worked out before the insertion, which makes the iterator invalid.
    const int row = static_cast<int>(at - romIds_.begin());
    romIds_.insert(at, id);
    // Keeps the same ROM selected: with row 1 selected, a new row at 0 or 1 moves the selection to
    // 2.
    if (selectedRom_ >= row) ++selectedRom_;
}

// A row outside the list clears the selection, so selectedRom_ can be used as an index whenever it
// is not negative.
void OptionsPage::SelectRom(int row) { selectedRom_ = row >= 0 && row < static_cast<int>(romIds_.size()) ? row : -1; }

void OptionsPage::ShowRestartNotice() {
    MenuMessage("You must restart Ostra to validate that change.", "Ostra Message", MessageStyle::Ok);
}

void OptionsPage::ChooseLine(int id, int line) {
    if (id == OptionsId::Adapter) {
        if (line < 0 || line >= static_cast<int>(adapterLines.size())) return;
        adapterChoice = line;
        // Choosing the line already in use changes nothing and raises no notice.
        if (line != VideoAdapter) {
            VideoAdapter = line;
            ShowRestartNotice();
        }
    } else if (id == OptionsId::Refresh) {
        if (line < 0 || line >= static_cast<int>(refreshLines.size()) || g_adapter == nullptr) return;
        refreshChoice = line;
        const int rate = g_adapter->RefreshAt(line);
        if (rate != VideoRefresh) {
            VideoRefresh = rate;
            ShowRestartNotice();
        }
    }
}

void OptionsPage::FrameSkipDelta(int delta) {
    // The delta is subtracted: a FrameSkip of 3 with a delta of 1 becomes 2, and with -1 becomes
    // 4, held within the two limits.
    FrameSkip = std::clamp(FrameSkip - delta, FrameSkipMin, FrameSkipMax);
    controls[OptionsId::FrameSkipField].text = std::to_string(FrameSkip);
}

void OptionsPage::AddRom() {
    FileRequest request;
    request.title = "Open";
    std::string path;
    bool replace = false;
    // The request keeps its defaults, so files of every name are offered but only existing ones
    // are taken. Cancelling leaves the list as it was.
    if (!g_menuDialogs->ChooseFile(request, path, replace)) return;
    const int id = g_romList.Add(path.c_str());
    // A negative id means that the list did not take the file; no row is added and no message is
    // shown.
    if (id < 0) return;
    AddRomRow(id);
    const uint8_t* h = g_romList.HeaderById(id);
    // Bytes 2 and 3 of the header hold the version, so anything but 01 00 brings the warning. The
    // ROM is already in the list by then and stays there.
    if (h != nullptr && !(h[2] == 0x01 && h[3] == 0x00))
        MenuMessage("Ostra prefer TOS 1.00 version. If you encounter problems, please use a TOS 1.00 instead.",
                    "TOS Warning !", MessageStyle::Warning);
    MenuMessage("Don't forget to activate the new ROM by clicking on the Set-Active button", "Note",
                MessageStyle::Warning);
}

void OptionsPage::SetActiveRom() {
    if (selectedRom_ < 0) {
        MenuMessage("Please select a line in the ROM-List before clicking on the SET-Active button.", "Note",
                    MessageStyle::Warning);
        return;
    }
    // The rows are sorted by name, so a row number is not a ROM id and must be translated before
    // the list is asked.
    const int id = romIds_[selectedRom_];
    // Selecting comes before loading, since LoadActiveCartridge() is given no id. The reset comes
    // last, so that the machine starts with the new image in place.
    g_romList.Select(id);
    if (g_romList.KindById(id) == Tos)
        LoadTosImage(g_romList.PathById(id));
    else
        LoadActiveCartridge();
    ResetMachine(true);
}

void OptionsPage::Command(int id, bool checked) {
    using namespace OptionsId;
    Control& c = controls[id];
    // Only check boxes take their state from the caller; radio buttons ignore `checked` and are
    // set by CheckRadio() in their own cases.
    if (c.kind == ControlKind::CheckBox) c.checked = checked;
    switch (id) {
        case CpuRendering:
            bUseTexture = 0;
            UpdateRenderControls();
            return;
        case GpuTexture:
            if (g_texturesReady) bUseTexture = 1;
            // Without textures the radios show the setting as it stays.
            UpdateRenderControls();
            return;
        case Filtering: bUseTextureFiltering = checked; return;
        case VblSync:
            ForceVBLSync = checked;
            controls[FrameSkipArrows].enabled = controls[FrameSkipField].enabled = checked;
            ShowFrameSkip();
            return;
        case AskFullscreen: bAskFullscreen = checked; return;
        case Fullscreen:
            bFullscreen = checked;
            ShowRestartNotice();
            return;
        case DefaultSnapshotRun: bDefautMemRun = checked; return;
        case ConfirmQuit: bConfirmQuit = checked; return;
        case Desktop:
            bForceDesktop = checked;
            if (checked)
                MenuMessage("The screen will be streched to the desktop resolution only in GPU mode. (not CPU)",
                            "Ostra Message", MessageStyle::Ok);
            ShowRestartNotice();
            return;
        case Stfm:
            Machine = 0;
            controls.CheckRadio(Stfm, Ste, Stfm);
            // Only the box is disabled. bDacSound keeps its value, so going back to STE finds the
            // sound choice as it was.
            controls[SteDac].enabled = false;
            return;
        case Ste:
            // The box only informs: the machine is switched to STE after it whatever the answer.
            MenuMessage(
                "Ostra STE mode is far to be perfect. Use STFM mode with TOS 1.0 if you encounter "
                "compatibility problem.",
                "Warning !", MessageStyle::Warning);
            Machine = 1;
            controls.CheckRadio(Stfm, Ste, Ste);
            controls[SteDac].enabled = true;
            return;
        case RealTime:
        case UltraFast:
            // RealTime stores 0, and UltraFast stores 1 as long as its id directly follows
            // RealTime's.
            FastDisk = id - RealTime;
            controls.CheckRadio(RealTime, UltraFast, id);
            return;
        case St8Mhz:
        case PcFullSpeed:
            FullSpeed = id == PcFullSpeed;
            controls.CheckRadio(St8Mhz, PcFullSpeed, id);
            return;
        case ArrowJoystick:
            bArrowForJoystick = checked;
            // Called after the flag is stored, so that the mapping can follow the new choice.
            HostInput::MapArrowKeys();
            return;
        case PcJoystick: bUseJoystick = checked; return;
        case Mono:
        case Stereo:
            bSoundStereo = id == Stereo;
            controls.CheckRadio(Mono, Stereo, id);
            return;
        case Ym2149: YMSound = checked; return;
        case SteDac: bDacSound = checked; return;
        case DiskNoise: DiskSound = checked; return;
        case LowPass: bLowPass = checked; return;
        case KeepSound:
            bSoundStickyFocus = checked;
            ShowRestartNotice();
            return;
        case Profile: bProfile = checked; return;
        case SoundDebug: bSoundDebug = checked; return;
        case Add: return AddRom();
        case SetActive: return SetActiveRom();
        case Delete:
            // Without a selected row this does nothing, whereas Set Active tells the user to
            // select one.
            if (selectedRom_ < 0) return;
            // The ROM leaves the list first, while romIds_ still holds its id; then its row goes.
            g_romList.Remove(romIds_[selectedRom_]);
            romIds_.erase(romIds_.begin() + selectedRom_);
            // The selection is cleared instead of passing to the next row, so pressing Delete
            // again does not remove another ROM.
            selectedRom_ = -1;
            return;
        default: break;
    }
    // The ids that form ranges are handled after the switch: FirstSoftwareMode + 2 stores 2,
    // Interlace. An id in neither range changes no setting.
    if (id >= FirstSoftwareMode && id <= LastSoftwareMode) {
        g_softwareMode = id - FirstSoftwareMode;
        controls.CheckRadio(FirstSoftwareMode, LastSoftwareMode, id);
    } else if (id >= FirstRam && id <= LastRam) {
        RAMSize = id - FirstRam;
        controls.CheckRadio(FirstRam, LastRam, id);
        // Receives the choice's number from 0 to 3, not a size in bytes.
        SetRamSize(RAMSize);
    }
}
