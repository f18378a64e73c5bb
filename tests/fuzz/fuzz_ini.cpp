// INI reader and the settings load on top of it: the text is parsed and
// written back unchanged, then loaded as Ostra.ini; every setting must come
// out in its range, a save must keep every comment line of the file in its
// order, and loading what was saved must give the same settings.
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "config/ini_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/settings_fuzz.h"

namespace {

// The comment lines of a text, split into lines as the reader splits them.
std::vector<std::string> CommentLines(std::string_view text) {
    std::vector<std::string> comments;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == ';') comments.emplace_back(line);
    }
    return comments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsFuzz::CheckReparses<IniFile>(text);

    FUZZ_CHECK(FuzzFolder::WriteFile("Ostra.ini", data, size));
    SettingsFuzz::LoadSaveLoad<IniSettingsStore>("./Ostra.ini");
    std::string saved;
    FUZZ_CHECK(AtomicFile::Read("Ostra.ini", saved));
    FUZZ_CHECK(CommentLines(saved) == CommentLines(text));
    return 0;
}
