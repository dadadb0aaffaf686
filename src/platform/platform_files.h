// The file system, the only part of the program that knows which operating system it runs on, as the
// extraction and the packer use it: the archive read whole, output folders and the files written into
// them, the packer's input folder and the files read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "content_hash.h"    // the bytes a file holds, known by their hash
#include "platform_names.h"  // the names the file calls take

// Opens a path from ProgramArguments for binary reading; null when it cannot be opened or is not a regular
// file (a folder, a FIFO, a device), which is never waited for.
FILE* OpenArchiveFile(const char* path);

// Moves the stream to its end and yields the position in 64 bits, so sizes of 2 GiB and more do not wrap.
int TellFileSize(FILE* file, int64_t* fileSize);
// Moves the stream to `position` from its start, in 64 bits.
int SeekArchiveFile(FILE* file, uint64_t position);
// Reads exactly `byteCount` bytes from `position` in one call where the system has one (the stream's own
// position is then left where it was), else by a seek and a read.
int ReadArchiveAt(FILE* file, uint64_t position, char* bytes, size_t byteCount);

// Whether anything at all stands at `path`: a file, a folder or a link.
bool SomethingStandsAt(const char* path);

enum FolderPathResult { kFolderPathResolved, kFolderHasNoName, kFolderPathTooLong };
// The folder a path the user gave names, without its trailing separators: on Windows resolved as Windows
// resolves it (a drive's current folder for "Y:"), on POSIX as given, but resolved where it ends in "."
// or "..". A volume's root, or nothing, has no name of its own.
FolderPathResult ResolveFolderPath(const char* givenPath, char* folderPath, size_t capacity);

// Each kind of place and file is its own type, so that one cannot be given where another belongs. A file
// is named by its folder and a name below it: a 0-terminated name whose folder parts are separated by
// "/" (and "\" under Windows rules). Whether a name stays inside the folder at all ("..", absolute
// names) is the name rule's to judge before these calls.
struct OutputFolder;
struct OutputFile;
struct InputFolder;
struct InputFile;

// Which file a file is, whatever its name: its volume and its number there.
struct FileIdentity {
  uint64_t volume;
  uint64_t index;
};

// What a file is at a moment, to tell whether it was changed since: which file, its size, and when it
// was last written.
struct FileStamp {
  FileIdentity identity;
  uint64_t size;
  int64_t modified;  // in the system's own unit
};

// What became of a file to be written, or why it was not, as far as the system tells.
enum OutputResult {
  kOutputDone,
  kOutputLeavesFolder,   // as the system cleans up its path, it does not lie below the folder
  kOutputPathTooLong,    // longer than the system takes for a name or a path
  kOutputFolderMissing,  // a folder on the way does not exist (or a file stands in its place)
  kOutputThroughLink,    // a link at the name or on the way, which is never followed
  kOutputFolderAtName,
  kOutputFileAtName,  // for a folder: a file stands where it goes
  kOutputDiskFull,
  kOutputTooBig,  // larger than the file system or the process's limit takes
  // In a folder that others may write to and that has the sticky bit (as /tmp), a file of another user
  // who does not own the folder: never replaced, whoever runs the program (the kernel's rule for
  // protected_regular, held by the program itself).
  kOutputOtherUsersFile,
  kOutputNoPermission,
  kOutputReadOnly,  // the volume is mounted read-only, or write-protected
  kOutputFailed,    // any other cause: no handle left, no memory, a failed device
};

// Creates one folder whose parent exists; fails when it exists already or cannot be made, and then says
// why, as far as the system tells (kOutputDone where something stands there already).
int MakeFolder(const char* folderPath, OutputResult* cause);

// The folder at `folderPath`, opened without following a link: fails when a link or no folder stands there,
// and on Windows also when, as Windows resolves it, it is the folder of the archive at `archivePath`, one
// above it, or a volume's root (compared by identity, not by spelling). On POSIX a folder of another user
// (not root, nor the owner of the folder above) in a folder others may write to that has the sticky bit
// (as /tmp) is refused too, with kOutputOtherUsersFile: anyone may plant one there, to read what goes in.
// Yields kOutputDone, that refusal, or why it failed: kOutputFolderMissing (the folder above), a link,
// a file at its name, no permission, a path too long, or kOutputFailed.
OutputResult OpenOutputFolder(const char* folderPath, const char* archivePath, OutputFolder** folder);
void CloseOutputFolder(OutputFolder* folder);
// The bytes the folder's volume has free for the running user; fails where the system does not say.
int OutputFolderFreeSpace(OutputFolder* folder, uint64_t* freeBytes);
// The size of the regular file that stands at `name` below the folder, nothing followed on the way; 0
// where none stands there.
uint64_t StandingFileSize(OutputFolder* folder, const char* name);
// Where the path of `name` below the folder first names no folder there (nothing, or a file in its place,
// judged without following a link): the length of that folder's part of `name`; 0 where every folder on
// its way stands.
size_t FirstMissingFolderLength(OutputFolder* folder, const char* name);
// Removes the folder at `folderPath` if it is empty, and nothing else.
void RemoveEmptyFolder(const char* folderPath);
// Removes from the folder what an ended run of ours left behind, and nothing else: regular files of the
// running user named exactly as MakeTemporaryName names them, by a run of this PID namespace whose PID
// runs no process here, last changed more than ten minutes ago.
void RemoveLeftovers(OutputFolder* folder);

// Starts the file `name` below the folder. Nothing that stands there is opened or changed: the file is
// made new, or as a temporary file beside what stands there, which it replaces in FinishOutputFile, with
// the replaced file's permission bits (and, run as root on POSIX, its owner). The temporary file vanishes
// by itself however the process ends, where the system allows it (else it has a name of its own). A
// link at the name or at a folder on the way is refused (on POSIX nothing is followed on the way; on
// Windows each folder on the way is opened and held, so that it cannot become a link while the file is
// written beneath it, and the file must still lie below the folder once Windows has cleaned up its path).
// Where `systemName` was made, it is the name's own form, used as it is.
OutputResult CreateOutputFile(OutputFolder* folder, const char* name, const SystemName& systemName, OutputFile** file);
// What a file to be written does to a regular file that stands at its name, which it reads only where
// the rule may need it (once, comparing and hashing as it goes): one that holds the same bytes is left as
// it is; one that holds bytes this program wrote at the name (one of `own`, by size and hash), or, under
// `cutIsOwn`, a strict beginning of `bytes` (this program's own write of them, cut short), is replaced;
// any other is kept. What is not a regular file is treated as CreateOutputFile does.
struct StandingRule {
  const char* bytes;  // what the new file will hold
  uint64_t byteCount;
  const KnownBytes* own;
  size_t ownCount;
  bool cutIsOwn;
  // Where set, the file was judged replaceable already (JudgeStandingFileAt) with this stamp: while it is
  // still that file, unchanged, it is replaced unread; one changed since is judged again.
  const FileStamp* judged;
};
enum StandingFile { kNothingStood, kSameFileLeft, kOtherFileKept, kOtherFileReplaced };
// CreateOutputFile under that rule. What stands is found by the call that finds it today, or on POSIX,
// for a file of the running user's, by opening it for the read the rule may need. Where the rule leaves
// or keeps the standing file, it yields kOutputDone with `*file` null, and nothing is written.
OutputResult CreateOutputFileOver(OutputFolder* folder, const char* name, const SystemName& systemName,
                                  const StandingRule& rule, OutputFile** file, StandingFile* standing);
// What CreateOutputFileOver would make of the file that stands at `name` under `rule`, with nothing made:
// kNothingStood where no regular file stands there (nothing followed on the way), or none the rule may
// judge (another user's in a shared folder); else its verdict, and its stamp into `stamp`. The file is
// opened for the read the rule may need, as CreateOutputFileOver opens it.
StandingFile JudgeStandingFileAt(OutputFolder* folder, const char* name, const SystemName& systemName,
                                 const StandingRule& rule, FileStamp* stamp);
// A file of the program's own at the top of the folder (`name` has no folder part), as CreateOutputFile
// starts one, but never written at its name: a temporary file takes the name only when complete, so
// that a cut leaves what stood there whole. It is hidden: its name begins with a dot, and on Windows it
// has the hidden attribute.
OutputResult CreateHiddenWholeFile(OutputFolder* folder, const char* name, OutputFile** file);
// What reading a file of the program's own at the top of the folder came to.
enum OwnFileRead {
  kOwnFileRead,
  kOwnFileMissing,    // nothing stands at the name
  kOwnFileNotOwn,     // a link, anything but a regular file, or (on POSIX) a file of another user
  kOwnFileTooLong,    // longer than the caller takes
  kOwnFileUnreadable  // a failed read, or no memory for it
};
// Reads the regular file `name` at the top of the folder whole, never through a link, where the running
// user owns it and it is at most `largest` bytes: into a block of `*size` bytes (plus one) that the
// caller frees.
OwnFileRead ReadOwnFile(OutputFolder* folder, const char* name, uint64_t largest, char** bytes, uint64_t* size);
// Holds the folder for this run alone until CloseOutputFolder: a second run into the same folder (two
// archives of one name, unpacked at once) waits here until the first closes it. Fails, and holds
// nothing, where the system gives no such lock; the run then goes on as it would alone.
int HoldOutputFolder(OutputFolder* folder);
// A file the packer writes at a path (the archive, and the order list that --add-new replaces): its
// folders are followed as the system follows them; at the name itself a link is refused. It is always
// written as a temporary file, which takes the name only when complete and on the disk, in
// FinishOutputFile or FinishOutputFileKeepingEarlier.
OutputResult CreateDurableFile(const char* path, OutputFile** file);
// What a replacing file could not take over from the one it replaces, which it still shows as it was.
enum AccessKept {
  kAccessKept,         // all of it (or nothing was replaced)
  kAclNotKept,         // its access list: the new file keeps the mode, but only its owner's bits
  kAttributesNotKept,  // a user attribute: the new file keeps the mode
};
// Known once the file is created: on Linux a replacing file takes the replaced file's POSIX access list
// and its "user." attributes (not "security." nor "trusted.", which are the system's), before any byte
// is written to it; elsewhere there is nothing more to keep.
AccessKept OutputFileAccessKept(const OutputFile* file);
// Writes all of `byteCount` bytes, or says why not.
OutputResult WriteOutputFile(OutputFile* file, const char* bytes, uint64_t byteCount);
// What finishing a file came to: the step that failed, if one did.
enum FinishResult {
  kFinished,
  kNotWritten,      // it could not be flushed or closed: the new file is gone, what stood there is kept
  kEarlierNotKept,  // no copy of what stood there could be kept: the new file is gone, the earlier one stays
  kNotPutInPlace,   // it could not take its name: the new file is gone, what stood there is kept
  kNotConfirmed,    // it has its name, but the disk did not confirm the folder that holds it
};
// Closes the file and puts it at its name, in place of what stood there, and says which step failed,
// if one did, and (where `cause` is not null) why. Only an archive waits for the disk.
FinishResult FinishOutputFile(OutputFile* file, OutputResult* cause);
enum EarlierFile {
  kNoEarlierFile,       // nothing stood at the name
  kEarlierKept,         // what stood there is kept under the name with ".bak" added
  kEarlierBackupStood,  // a regular file that holds a whole archive stood at that ".bak" name already, and still does
  kEarlierBackupSetAside,  // what stood at ".bak" was no whole archive: it is now ".bak.old", and ".bak" holds
                           // what stood at the name
};
// Whether a file that stands at the ".bak" name holds a whole archive, as the caller's format reads it:
// the file is open for reading at its start, and `fileSize` is its size.
typedef bool (*WholeBackupCheck)(FILE* file, uint64_t fileSize);
// FinishOutputFile, but what stood at the name is first kept under the name with ".bak" added, unless a
// regular file of that name that `isWholeBackup` takes for whole stands there already (`earlier` says
// which). It is kept whole or not at all: a hard link, or where the volume has none, a copy made under a
// temporary name and on the disk before it takes the ".bak" name. A ".bak" that is not whole goes to
// ".bak.old" (never deleted, nor replaced); anything else at the ".bak" name (judged without following a
// link), on POSIX another user's file in a shared folder (kOutputOtherUsersFile), or no copy that can be
// made, fails it, and what stood there stays whole at its name. The cause says what stood at the ".bak"
// name (kOutputFolderAtName, kOutputThroughLink, kOutputFileAtName for anything else); where the ".bak"
// could not be set aside, `earlier` is kEarlierBackupStood, and kOutputFileAtName says that something
// stands at the ".bak.old" name.
FinishResult FinishOutputFileKeepingEarlier(OutputFile* file, WholeBackupCheck isWholeBackup, EarlierFile* earlier,
                                            OutputResult* cause);
// Closes and removes the new file; what stood at its name is kept.
void AbandonOutputFile(OutputFile* file);

// Whether names that differ in letter case alone open one file in the folder, as on exFAT and FAT: on
// Windows always (no call); on POSIX told by asking for `knownName`, a file that stands at the top of the
// folder with a letter in its name, in the other case: one call where the volume tells case apart, and a
// read of the folder's names where a file answers.
bool FoldsLetterCase(InputFolder* folder, const char* knownName);
bool FoldsLetterCase(OutputFolder* folder, const char* knownName);

// Where `name` is another name of a file or folder that stands below the folder (on Windows, its short
// 8.3 name), that one's own name below the folder, in UTF-8 with "/" between its components, into
// `ownName` (`capacity` bytes): 0 then. 1 where nothing stands there, the name is its own, or the own
// name does not fit. On POSIX every name is its own.
int OwnNameOf(OutputFolder* folder, const char* name, char* ownName, size_t capacity);
int OwnNameOf(InputFolder* folder, const char* name, char* ownName, size_t capacity);

// A folder the user named, links followed; fails when it is not a folder.
int OpenInputFolder(const char* folderPath, InputFolder** folder);
void CloseInputFolder(InputFolder* folder);

enum InputResult {
  kInputFound,         // it stands there as a regular file (and is open, for the calls that open it)
  kInputMissing,       // nothing at the name, or a folder on the way is missing
  kInputNoPermission,  // the system refuses to let it be read
  kInputIsFolder,      // a folder stands at the name
  kInputThroughLink,   // a symbolic link or reparse point at the name or on the way
  kInputUnreadable,    // anything else: not a regular file (a FIFO is not waited for), or a failed read
};
// Opens the regular file `name` below the folder for reading, finding its way as CreateOutputFile does:
// nothing followed.
InputResult OpenInputFile(InputFolder* folder, const char* name, InputFile** file, uint64_t* fileSize);
// What OpenInputFile would find, and the file's size and identity, where possible without opening it.
InputResult MeasureInputFile(InputFolder* folder, const char* name, uint64_t* fileSize, FileIdentity* identity);
// OpenInputFile for a file already measured: the same way, but no call asks its size again (the read
// to its end tells whether it changed).
InputResult OpenMeasuredFile(InputFolder* folder, const char* name, InputFile** file);
// Reads exactly `byteCount` bytes or fails; with `toItsEnd`, fails too where more follow them (the last
// read asks for one byte more, so `bytes` has room for `byteCount` + 1).
int ReadInputFile(InputFile* file, char* bytes, uint64_t byteCount, bool toItsEnd);
void CloseInputFile(InputFile* file);

// The identity of an open file, as it was found when it was opened (no call of its own).
FileIdentity InputFileIdentity(const InputFile* file);

// The stamp of an open file, asked of the file itself.
int StampInputFile(const InputFile* file, FileStamp* stamp);
// The stamp of the file `name` below the folder as it stands now, found as OpenInputFile finds it.
InputResult StampFileAt(InputFolder* folder, const char* name, FileStamp* stamp);
// What a walk below a folder asks and tells: whether a file of an identity is one the caller knows
// already, and each regular file that is not, with its name below the folder ("/" between folders, as
// the file calls take names; longer than the path buffer where the folders are that deep).
struct WalkVisitor {
  bool (*isKnown)(void* context, FileIdentity identity);
  void (*visit)(void* context, const char* name);
  void* context;
};
// Visits every regular file below the folder that is not known, without recursion, so that no depth
// can exhaust the stack. Nothing the system marks hidden is visited or entered (".name" on POSIX, the
// hidden attribute on Windows), and no link is followed. An identity the folder's listing gives is
// trusted only to say "known" where the file system keeps it true; a file it does not show as known is
// asked for its own before it is visited. Fails when a folder cannot be read; the others are walked.
int WalkInputFolder(InputFolder* folder, const WalkVisitor& visitor);
