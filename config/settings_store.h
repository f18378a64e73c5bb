// Where the settings live: one small abstract interface over two back ends, an
// INI file and the settings registry. A store is created, opened, worked
// through section by section, closed and deleted within one load or save.
// No operation reports an error: a missing file, section or key gives the
// default, and a store that cannot be written loses its writes silently. A
// file that is there but cannot be read is left as it is: its store reads
// the defaults, writes nothing, and says why (Unreadable). A file that is
// read but may not be replaced (marked read-only, another user's) gives its
// values and is not written either (Refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/ini_file.h"
#include "config/registry_file.h"
#include "files/file_id.h"
#include "files/open_folder.h"

// The most a settings file may hold; settings files are a few kilobytes, and
// a larger file is no settings file of ours.
inline constexpr size_t SettingsFileLimit = 1024 * 1024;

// A settings file as a store read it: the folder its name led to, opened once
// the file was read, and the file read, so that the write back goes into that
// file of that folder, as it was read, or into none.
struct SettingsFileRead {
    AtomicFile::OpenFolder folder;
    bool opened = false;
    AtomicFile::FileId read;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The name is a file path (INI) or a key path (registry).
    virtual bool Open(const char* name) = 0;
    // Finishes every write and releases what the store holds.
    virtual void Close() = 0;
    virtual bool OpenSection(const char* name, bool forWrite) = 0;
    virtual void CloseSection() = 0;
    virtual int32_t ReadInt(const char* key, int32_t defaultValue) = 0;
    // At most capacity - 1 characters and a NUL; a null default reads as "".
    virtual char* ReadString(const char* key, char* buffer, size_t capacity, const char* defaultText) = 0;
    virtual void WriteInt(const char* key, int32_t value) = 0;
    virtual void WriteString(const char* key, const char* text) = 0;
    // Removes the key from the current section; nothing when it is not there.
    virtual void DeleteKey(const char* key) = 0;
};

// Settings in an INI file. The file is read when first needed and written back
// (whole, replacing the old one atomically) by Close when anything changed.
// Whatever the file holds beside the keys written (comments, blank lines,
// other keys and sections) stays as and where it was.
class IniSettingsStore : public SettingsStore {
public:
    // False, and the store stays unusable, for a path too long for its field.
    bool Open(const char* path) override;
    void Close() override;
    // A section opened for writing keeps its lines: a key written replaces its
    // old value in place, a new key goes after the section's last line.
    bool OpenSection(const char* name, bool forWrite) override;
    void CloseSection() override {}
    int32_t ReadInt(const char* key, int32_t defaultValue) override;
    char* ReadString(const char* key, char* buffer, size_t capacity, const char* defaultText) override;
    void WriteInt(const char* key, int32_t value) override;
    void WriteString(const char* key, const char* text) override;
    void DeleteKey(const char* key) override;

    // Reads the file now rather than when first needed: true when it was
    // read, false when it is missing or cannot be read.
    bool Read();

    // The system's reason (an errno value) when the last Close could not
    // write the file, else 0.
    int WriteError() const { return writeError_; }
    // That reason in words.
    const std::string& WriteWhy() const { return writeWhy_; }
    // Why the file, which is there, could not be read ("Permission denied",
    // "Not a regular file", ...); empty when it was read or is missing.
    const std::string& Unreadable() const { return unreadable_; }
    // Why the file, which was read, may not be replaced ("it is marked
    // read-only", "Permission denied", ...); empty when it may. Close then
    // writes nothing.
    const std::string& Refused() const { return refused_; }

    char path[260] = {};
    char section[260] = {};

private:
    IniFile& Document();
    std::unique_ptr<IniFile> doc_;
    bool read_ = false;
    bool dirty_ = false;
    int writeError_ = 0;
    std::string writeWhy_;
    std::string unreadable_;
    std::string refused_;
    SettingsFileRead file_;
};

// Settings in the registry file of a key path (see registry_file.h). Each
// section is a subkey; integers are dword values, texts text values.
class RegistrySettingsStore : public SettingsStore {
public:
    // Creates the key's file when missing, also when only reading; returns true
    // whatever the outcome (without a usable file every read gives its default
    // and every write is lost). A file that is there but cannot be read is
    // neither replaced nor written; one that may not be replaced is read and
    // not written.
    bool Open(const char* keyPath) override;
    void Close() override;
    // For writing the subkey is created when missing; for reading a missing
    // subkey fails and is not created.
    bool OpenSection(const char* name, bool forWrite) override;
    void CloseSection() override;
    // A value that is not a dword gives the default.
    int32_t ReadInt(const char* key, int32_t defaultValue) override;
    // A value that is missing, is no text or does not fit gives the default.
    char* ReadString(const char* key, char* buffer, size_t capacity, const char* defaultText) override;
    void WriteInt(const char* key, int32_t value) override;
    void WriteString(const char* key, const char* text) override;
    void DeleteKey(const char* key) override;

    // The key's file; empty when there is no configuration directory.
    const std::string& FilePath() const { return filePath_; }
    // The system's reason (an errno value) when Open could not make the key's
    // file or its folder, or Close could not write it; else 0.
    int WriteError() const { return writeError_; }
    // That reason in words.
    const std::string& WriteWhy() const { return writeWhy_; }
    // Why the key's file, which is there, could not be read; else empty.
    const std::string& Unreadable() const { return unreadable_; }
    // Why the key's file, which was read, may not be replaced; else empty.
    const std::string& Refused() const { return refused_; }

    // The opened key (null when none) and the index of the current subkey (-1).
    std::unique_ptr<RegistryFile> root;
    int section = -1;

private:
    std::string filePath_;
    bool dirty_ = false;
    int writeError_ = 0;
    std::string writeWhy_;
    std::string unreadable_;
    std::string refused_;
    SettingsFileRead file_;
};
