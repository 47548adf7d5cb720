// The terminfo lookup behind TerminalErasesInBackground. A compiled entry
// starts with six little-endian 16-bit numbers (the magic number, the size
// of the names, the count of booleans, of numbers, of strings and the size
// of the string table), then the names, then one byte for each boolean, in
// the order of terminfo's standard capabilities.
#include "background_erase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LegacyMagic = 0432;     // entries with 16-bit numbers
constexpr int ExtendedMagic = 01036;  // entries with 32-bit numbers; the booleans sit alike
constexpr int HeaderBytes = 12;
constexpr int BceIndex = 28;          // "bce" among the standard booleans
// An entry's header, names (at most 512 bytes) and booleans come first.
constexpr size_t EntryBytesRead = 1024;
constexpr size_t PathCapacity = 4096;

// The system's own folders, after those the environment names.
constexpr const char* SystemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

int Short(const uint8_t* bytes, int index) { return bytes[2 * index] | bytes[2 * index + 1] << 8; }

// -1: no entry at `path`; otherwise whether it declares bce.
int EntryDeclaresBce(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    uint8_t entry[EntryBytesRead];
    size_t length = 0;
    while (length < sizeof entry) {
        const ssize_t got = read(fd, entry + length, sizeof entry - length);
        if (got <= 0) break;
        length += static_cast<size_t>(got);
    }
    close(fd);
    if (length < HeaderBytes) return 0;
    const int magic = Short(entry, 0);
    if (magic != LegacyMagic && magic != ExtendedMagic) return 0;
    const auto at = static_cast<size_t>(HeaderBytes + Short(entry, 1) + BceIndex);
    return Short(entry, 2) > BceIndex && at < length && entry[at] == 1 ? 1 : 0;
}

// -1: no entry for `term` in `folder`; otherwise whether it declares bce.
// Entries sit in a subfolder named by the name's first letter, or on some
// systems by that letter's code in hexadecimal.
int FolderDeclaresBce(const char* folder, const char* subfolder, const char* term) {
    if (folder == nullptr || folder[0] == '\0') return -1;
    char path[PathCapacity];
    const int written = std::snprintf(path, sizeof path, "%s%s/%c/%s", folder, subfolder, term[0], term);
    if (written < 0 || static_cast<size_t>(written) >= sizeof path) return -1;
    const int found = EntryDeclaresBce(path);
    if (found >= 0) return found;
    const int hexWritten = std::snprintf(path, sizeof path, "%s%s/%02x/%s", folder, subfolder,
                                         static_cast<unsigned char>(term[0]), term);
    if (hexWritten < 0 || static_cast<size_t>(hexWritten) >= sizeof path) return -1;
    return EntryDeclaresBce(path);
}

// The folders of a colon-separated list, in order; an empty one stands for
// the system's.
int ListDeclaresBce(const char* list, const char* term) {
    char folder[PathCapacity];
    while (list != nullptr && *list != '\0') {
        const char* end = std::strchr(list, ':');
        const size_t length = end == nullptr ? std::strlen(list) : static_cast<size_t>(end - list);
        if (length > 0 && length < sizeof folder) {
            std::memcpy(folder, list, length);
            folder[length] = '\0';
            const int found = FolderDeclaresBce(folder, "", term);
            if (found >= 0) return found;
        }
        list = end == nullptr ? nullptr : end + 1;
    }
    return -1;
}

}  // namespace

bool TerminalErasesInBackground(const char* term) {
    if (term == nullptr || term[0] == '\0' || std::strchr(term, '/') != nullptr) return false;
    int found = FolderDeclaresBce(std::getenv("TERMINFO"), "", term);
    if (found < 0) found = FolderDeclaresBce(std::getenv("HOME"), "/.terminfo", term);
    if (found < 0) found = ListDeclaresBce(std::getenv("TERMINFO_DIRS"), term);
    for (const char* folder : SystemFolders) {
        if (found < 0) found = FolderDeclaresBce(folder, "", term);
    }
    return found == 1;
}
