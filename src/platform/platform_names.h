// Names as the platform reads them, the only part of the program that knows which code page a member
// name is in: on POSIX a name's bytes are the file's name, read as UTF-8 where a person reads them; on
// Windows they are read in the system's ANSI code page, as Windows programs read them.
#pragma once

#include <cstddef>
#include <cstdint>

// True where names follow Windows rules: "\" separates too, letter case is ignored, and device names
// such as CON are reserved.
bool UsesWindowsNames();

// A member name's byte becomes at most this many bytes of UTF-8 when its code page is read.
const size_t kUtf8BytesPerNameByte = 3;

// A file name in the system's own form, where its file calls take another than UTF-8: on Windows the
// UTF-16 units that reading a member name's code page made on the way to UTF-8, kept so that creating
// the file and keying it do not make them again. POSIX takes the bytes themselves: it is never made there.
const size_t kSystemNameUnits = 1024;  // a UTF-8 name of this many bytes with its 0 has fewer units
struct SystemName {
  uint16_t units[kSystemNameUnits];
  size_t unitCount;
  bool made;
};

// A member name's bytes as the file calls below take names: on Windows read in the system's ANSI code
// page, as Windows programs read them, and given as UTF-8; on POSIX the bytes as they are. Fails where
// the code page cannot read them, or they do not fit `capacity` bytes with their closing 0. Where
// `systemName` is not null, it says whether the system's own form was made, and holds it if so.
int MemberNameToFileName(const char* name, size_t nameLength, char* fileName, size_t capacity, SystemName* systemName);
// The other way, for a name found as UTF-8 text: the bytes an archive must hold for the extractor to find
// the file again. Fails where the code page has no character for one of the name's.
int FileNameToMemberName(const char* fileName, char* name, size_t capacity, size_t* nameLength);

// Where a member name of `nameLength` bytes may be cut at `limit` bytes or fewer without cutting a
// character in two (as PrintMemberName reads it: UTF-8 on POSIX, the ANSI code page on Windows).
size_t MemberNameCutBefore(const char* name, size_t nameLength, size_t limit);

// On Windows, the bytes of the code-page character that starts at `name[index]`, within `nameLength`; 0
// where the code page reads no character there (a lead byte with no trail byte, say). On POSIX, where a
// name's bytes are read as UTF-8, 1.
size_t MemberCharacterAt(const char* name, size_t nameLength, size_t index);

// How many bytes of the whole UTF-8 character that starts at `text[index]`, within `textLength`; 0 where
// none starts there (a stray byte, an overlong form, a surrogate, or past U+10FFFF). The same on every
// platform, as is the rest of this block.
size_t Utf8CharacterAt(const char* text, size_t textLength, size_t index);
// Whether the text is UTF-8 through and through, by that rule.
bool IsUtf8(const char* text, size_t textLength);

// Where UTF-8 text may be cut at `limit` bytes or fewer without cutting a character in two. The same on
// every platform.
size_t Utf8CutBefore(const char* text, size_t textLength, size_t limit);

// Spells a file name's key (`keyLength` bytes and a 0) once, so that the names the system takes for one
// file are one key, compared byte by byte: on Windows with each letter as the system's own comparison of
// names capitalizes it; on POSIX as it is. Yields its length. A key that is not UTF-8, or would not fit
// `capacity` bytes with its 0, stays as it was: a key of N UTF-16 units needs at most 3 N + 1.
size_t SpellAsTheSystemCompares(char* key, size_t keyLength, size_t capacity);
// The same capitals for a name not yet made a key, taken from its own form with one conversion (to
// UTF-8) into `spelled` (`capacity` bytes with its 0); capitals change no separator, dot or space, so
// FileNameKey of it is the key. Fails where the form was not made, or does not fit.
int SpellSystemNameAsCompared(const SystemName& systemName, char* spelled, size_t capacity, size_t* spelledLength);
