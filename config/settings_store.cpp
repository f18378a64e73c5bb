// The INI and registry back ends of the settings store.
#include "config/settings_store.h"

#include "files/atomic_file.h"
#include "machine/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Copies text into buffer, cut to capacity - 1 characters and terminated.
char* CopyCut(char* buffer, size_t capacity, std::string_view text) {
    if (!buffer || capacity == 0) return buffer;
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

bool CopyField(char* field, size_t capacity, const char* text) {
    if (!text || std::strlen(text) >= capacity) return false;
    std::strcpy(field, text);
    return true;
}

// The profile-string reading of a decimal integer: optional blanks and sign,
// then digits up to the first other character; no digits reads as 0. The value
// wraps to 32 bits like the platform's conversion.
int32_t ParseProfileInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(s[i] - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

// Reads a whole settings file. False when it is not read: `why` then stays
// empty for a file that is not there (a link of this user's to a missing
// file included), which the save makes, and says why for one that is there,
// or that the name may not be followed to (another user's link in a shared
// folder, named with its owner), which the save must leave alone.
bool ReadSettingsFile(const std::string& path, std::string& text, std::string& why,
                      AtomicFile::FileId* read = nullptr) {
    why.clear();
    std::string reason;
    if (AtomicFile::Read(path, text, SettingsFileLimit, read, &reason)) return true;
    const int error = errno;
    if (error == EFBIG)
        why = "Larger than " + std::to_string(SettingsFileLimit >> 20) + " MB";
    else if (error != ENOENT || reason == NotRegularFileText)  // a folder, a FIFO or a device is there
        why = reason;
    return false;
}

// Once a settings file is read, the folder its name leads to is opened for
// the write back, once: why the file there may not be replaced, in words
// (another user's link, a file marked read-only, ...); empty when it may.
std::string OpenForWrite(const std::string& path, SettingsFileRead& file) {
    std::string why;
    file.opened = file.folder.Open(path, why);
    if (!file.opened) return errno == AtomicFile::LinkRefused ? why : std::string();
    return AtomicFile::RefusalOf(file.folder);
}

// Writes a settings file back: into the folder opened after its read, and
// only while it is the file read, as it was read; one never read by its path.
void WriteBack(const std::string& path, const SettingsFileRead& file, std::string_view bytes, int& error,
               std::string& why) {
    const bool written = file.opened ? AtomicFile::Write(file.folder, bytes, file.read, nullptr, &why)
                                     : AtomicFile::Write(path, bytes, file.read, nullptr, &why);
    if (!written) error = errno;
}

}  // namespace

// ---- INI file ------------------------------------------------------------

bool IniSettingsStore::Open(const char* p) {
    doc_.reset();
    read_ = false;
    dirty_ = false;
    writeError_ = 0;
    writeWhy_.clear();
    unreadable_.clear();
    refused_.clear();
    file_ = {};
    path[0] = '\0';
    if (!CopyField(path, sizeof path, p)) return false;
    std::strcpy(section, "Main");
    return true;
}

IniFile& IniSettingsStore::Document() {
    if (!doc_) {
        doc_ = std::make_unique<IniFile>();
        std::string text;
        read_ = path[0] && ReadSettingsFile(path, text, unreadable_, &file_.read);
        if (read_) {
            doc_->Parse(text);
            refused_ = OpenForWrite(path, file_);
        }
    }
    return *doc_;
}

bool IniSettingsStore::Read() {
    Document();
    return read_;
}

void IniSettingsStore::Close() {
    if (doc_ && dirty_ && path[0] && unreadable_.empty() && refused_.empty())
        WriteBack(path, file_, doc_->Serialize(), writeError_, writeWhy_);
    doc_.reset();
    file_ = {};
    dirty_ = false;
}

bool IniSettingsStore::OpenSection(const char* name, bool forWrite) {
    if (!CopyField(section, sizeof section, name)) {
        section[0] = '\0';
        return false;
    }
    (void)forWrite;  // a written section keeps its lines: only the keys written change
    return true;
}

int32_t IniSettingsStore::ReadInt(const char* key, int32_t defaultValue) {
    if (!path[0] || !key) return defaultValue;
    std::optional<std::string> v = Document().Get(section, key);
    if (!v || v->empty()) return defaultValue;
    return ParseProfileInt(*v);
}

char* IniSettingsStore::ReadString(const char* key, char* buffer, size_t capacity, const char* defaultText) {
    std::optional<std::string> v;
    if (path[0] && key) v = Document().Get(section, key);
    return CopyCut(buffer, capacity, v ? std::string_view(*v) : std::string_view(defaultText ? defaultText : ""));
}

void IniSettingsStore::WriteInt(const char* key, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "%d", value);
    WriteString(key, text);
}

void IniSettingsStore::WriteString(const char* key, const char* text) {
    if (!path[0] || !key || !text) return;
    Document().Set(section, key, text);
    dirty_ = true;
}

void IniSettingsStore::DeleteKey(const char* key) {
    if (!path[0] || !key || !Document().Get(section, key)) return;
    Document().DeleteKey(section, key);
    dirty_ = true;
}

// ---- registry --------------------------------------------------------------

bool RegistrySettingsStore::Open(const char* keyPath) {
    root.reset();
    section = -1;
    dirty_ = false;
    writeError_ = 0;
    writeWhy_.clear();
    unreadable_.clear();
    refused_.clear();
    file_ = {};
    filePath_ = RegistryFilePath(keyPath ? keyPath : "");
    if (filePath_.empty()) return true;
    if (!MakeRegistryDirectory(filePath_)) {
        writeError_ = errno;
        return true;
    }

    std::string text;
    if (ReadSettingsFile(filePath_, text, unreadable_, &file_.read)) {
        root = std::make_unique<RegistryFile>();
        root->Parse(text);
        refused_ = OpenForWrite(filePath_, file_);
    } else if (unreadable_.empty()) {
        // The key is created when missing.
        RegistryFile empty;
        if (AtomicFile::Write(filePath_, empty.Serialize()))
            root = std::make_unique<RegistryFile>();
        else
            writeError_ = errno;
    }
    return true;
}

void RegistrySettingsStore::Close() {
    if (root && dirty_ && refused_.empty()) WriteBack(filePath_, file_, root->Serialize(), writeError_, writeWhy_);
    root.reset();
    file_ = {};
    section = -1;
    dirty_ = false;
}

bool RegistrySettingsStore::OpenSection(const char* name, bool forWrite) {
    section = -1;
    if (!root || !name) return false;
    if (forWrite) {
        if (root->FindKey(name) < 0) dirty_ = true;
        section = root->CreateKey(name);
    } else {
        section = root->FindKey(name);
    }
    return section >= 0;
}

void RegistrySettingsStore::CloseSection() { section = -1; }

int32_t RegistrySettingsStore::ReadInt(const char* key, int32_t defaultValue) {
    if (!root || section < 0 || !key) return defaultValue;
    const RegistryValue* v = root->Key(section).Find(key);
    if (!v || v->type != RegistryValue::Type::Dword) return defaultValue;
    return static_cast<int32_t>(v->dword);
}

char* RegistrySettingsStore::ReadString(const char* key, char* buffer, size_t capacity, const char* defaultText) {
    const RegistryValue* v = nullptr;
    if (root && section >= 0 && key) v = root->Key(section).Find(key);
    // Only a text that fits with its NUL is taken; anything else gives the default.
    if (v && v->type == RegistryValue::Type::Text && v->text.size() < capacity)
        return CopyCut(buffer, capacity, v->text);
    return CopyCut(buffer, capacity, defaultText ? defaultText : "");
}

void RegistrySettingsStore::WriteInt(const char* key, int32_t value) {
    if (!root || section < 0 || !key) return;
    root->Key(section).SetDword(key, static_cast<uint32_t>(value));
    dirty_ = true;
}

void RegistrySettingsStore::WriteString(const char* key, const char* text) {
    if (!root || section < 0 || !key || !text) return;
    root->Key(section).SetText(key, text);
    dirty_ = true;
}

void RegistrySettingsStore::DeleteKey(const char* key) {
    if (!root || section < 0 || !key || !root->Key(section).Find(key)) return;
    root->Key(section).Remove(key);
    dirty_ = true;
}
