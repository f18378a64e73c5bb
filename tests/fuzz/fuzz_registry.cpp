// Registry-file reader and the settings load on top of it: the text is
// parsed, written and parsed again to the same file, then loaded as the
// settings registry (with no Ostra.ini beside it); every setting must come
// out in its range, and loading what was saved must give the same settings.
#include <cstdio>
#include <string>
#include <string_view>

#include "config/registry_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/settings_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsFuzz::CheckReparses<RegistryFile>(text);

    FuzzFolder::Path();
    static const std::string registryPath = RegistryFilePath(Settings::RegistryKeyPath);
    static const bool madeFolder = MakeRegistryDirectory(registryPath);
    FUZZ_CHECK(madeFolder);
    std::remove("Ostra.ini");
    FUZZ_CHECK(FuzzFolder::WriteFile(registryPath, data, size));
    SettingsFuzz::LoadSaveLoad<RegistrySettingsStore>(Settings::RegistryKeyPath);
    return 0;
}
