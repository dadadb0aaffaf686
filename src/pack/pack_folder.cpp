// One extracted folder back into an archive beside it: its plan made (folder_plan: the order list read,
// every listed file found and measured), what the folder lacks taken from the earlier archive, then the
// archive written as a temporary file and put in place once complete, and the notices after it.
#include "pack_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "add_new.h"
#include "folder_paths.h"
#include "folder_plan.h"
#include "format.h"
#include "lz11.h"
#include "member_names.h"
#include "order_list.h"
#include "pack_earlier.h"
#include "pack_notice.h"
#include "pack_plan.h"
#include "pack_report.h"
#include "platform_files.h"

namespace {

// A member is read and written in pieces of at most this much, as the raw limit copies: the fastest
// piece bench/piece_sweep.sh found (a piece that stays in the cache; larger ones, the whole member and
// copy_file_range were slower), and no more memory than this for the largest member.
const uint64_t kLargestCopyPiece = 1u << 20;
// The table goes in one write, as the raw limit writes it; in pieces only past a million entries (64 MiB).
const size_t kTableLargestPieceEntries = 1u << 20;

// Where the new archive's bytes go: into the file, or for a compressed archive into its image in memory,
// which is compressed into the file once whole. While they match the earlier archive's, they are compared
// with it, so that an unchanged folder leaves it as it stands: its data read a piece of 1 MiB at a time,
// so that comparing small members costs no call apiece.
struct ArchiveSink {
  OutputFile* file;
  char* image;  // null: straight into the file
  uint64_t filled;
  EarlierArchive* matched;  // the earlier archive, while every byte so far is its own; else null
  char* earlierPiece;       // kComparedPiece of its bytes from earlierPieceStart, as far as earlierPieceEnd
  uint64_t earlierPieceStart;
  uint64_t earlierPieceEnd;
  char earlierHeader[kHeaderSize];  // as its entry count gives it
  OutputResult failure;             // why a write to the file failed
};
const size_t kComparedPiece = 1u << 20;

// The earlier archive's bytes at `at`, up to `byteCount` of them (how many, into `held`): its header and
// table from memory (so that a pack that changes the table reads no more of it than it would), the rest
// from the piece read last, or read now; null where they cannot be read.
const char* EarlierBytesAt(ArchiveSink& sink, uint64_t at, uint64_t byteCount, size_t* held) {
  const EarlierArchive& earlier = *sink.matched;
  uint64_t tableEnd = kHeaderSize + static_cast<uint64_t>(earlier.entryCount) * kEntrySize;
  uint64_t end = earlier.fileSize;
  const char* bytes = nullptr;
  if (earlier.image != nullptr) {
    bytes = earlier.image + at;
  } else if (at < kHeaderSize) {
    LayOutHeader(earlier.entryCount, sink.earlierHeader);
    bytes = sink.earlierHeader + at;
    end = kHeaderSize;
  } else if (at < tableEnd) {
    bytes = earlier.table + (at - kHeaderSize);
    end = tableEnd;
  } else {
    if (at < sink.earlierPieceStart || at >= sink.earlierPieceEnd) {
      uint64_t piece = earlier.fileSize - at < kComparedPiece ? earlier.fileSize - at : kComparedPiece;
      if (ReadEarlierBytes(*sink.matched, at, sink.earlierPiece, static_cast<size_t>(piece)) != 0) return nullptr;
      sink.earlierPieceStart = at;
      sink.earlierPieceEnd = at + piece;
    }
    bytes = sink.earlierPiece + (at - sink.earlierPieceStart);
    end = sink.earlierPieceEnd;
  }
  *held = static_cast<size_t>(byteCount < end - at ? byteCount : end - at);
  return bytes;
}

// Whether `bytes` are the earlier archive's own from `at`.
bool MatchesEarlier(ArchiveSink& sink, uint64_t at, const char* bytes, size_t byteCount) {
  if (at + byteCount > sink.matched->fileSize) return false;
  for (size_t done = 0; done < byteCount;) {
    size_t held = 0;
    const char* earlierBytes = EarlierBytesAt(sink, at + done, byteCount - done, &held);
    if (earlierBytes == nullptr || memcmp(earlierBytes, bytes + done, held) != 0) return false;
    done += held;
  }
  return true;
}

int WriteToArchive(void* sink, const char* bytes, size_t byteCount) {
  ArchiveSink* archive = static_cast<ArchiveSink*>(sink);
  if (archive->matched != nullptr && !MatchesEarlier(*archive, archive->filled, bytes, byteCount)) {
    archive->matched = nullptr;
  }
  if (archive->image == nullptr) {
    archive->failure = WriteOutputFile(archive->file, bytes, byteCount);
    if (archive->failure != kOutputDone) return 1;
  } else {
    memcpy(archive->image + archive->filled, bytes, byteCount);
  }
  archive->filled += byteCount;
  return 0;
}

PackOutcome WriteTable(ArchiveSink* archive, const PackPlan& plan, const ArchiveLayout& layout) {
  size_t pieceEntries = plan.entryCount < kTableLargestPieceEntries ? plan.entryCount : kTableLargestPieceEntries;
  if (pieceEntries == 0) pieceEntries = 1;
  char* piece = static_cast<char*>(malloc(pieceEntries * kEntrySize));
  if (piece == nullptr) return kPackOutOfMemory;
  int failed = LayOutTable(plan.entries, plan.entryCount, layout, piece, pieceEntries, WriteToArchive, archive);
  free(piece);
  return failed == 0 ? kPacked : kCouldNotWriteArchive;
}

// The members' bytes on their way into the archive. The zero bytes the layout puts before a member stand
// in front of the piece its data is read into, so that they go out in the data's own write.
const size_t kPaddingRoom = kLargestAlignment;
struct ArchiveWriter {
  ArchiveSink* archive;
  char* piece;  // kPaddingRoom zero bytes before it, pieceSize bytes and one more in it
  uint64_t pieceSize;
  uint64_t written;  // the archive's bytes so far
};

// Writes `byteCount` bytes of the piece where the archive reaches `start` (or at once, where it is past
// it), the zero bytes up to there first.
PackOutcome WritePiece(ArchiveWriter& writer, uint64_t start, uint64_t byteCount) {
  uint64_t padding = start > writer.written ? start - writer.written : 0;
  for (; padding > kPaddingRoom; padding -= kPaddingRoom) {  // only a first gap the earlier archive had
    if (WriteToArchive(writer.archive, writer.piece - kPaddingRoom, kPaddingRoom) != 0) return kCouldNotWriteArchive;
    writer.written += kPaddingRoom;
  }
  if (padding + byteCount == 0) return kPacked;
  if (WriteToArchive(writer.archive, writer.piece - padding, padding + byteCount) != 0) return kCouldNotWriteArchive;
  writer.written += padding + byteCount;
  return kPacked;
}

// A member's bytes taken from the earlier archive, in pieces, the member starting at `start`.
PackOutcome CopyTakenMember(EarlierArchive& earlier, uint64_t dataOffset, uint64_t dataSize, uint64_t start,
                            ArchiveWriter& writer) {
  for (uint64_t done = 0; done < dataSize;) {
    uint64_t piece = dataSize - done < writer.pieceSize ? dataSize - done : writer.pieceSize;
    if (ReadEarlierBytes(earlier, dataOffset + done, writer.piece, static_cast<size_t>(piece)) != 0) {
      return kCouldNotReadEarlier;
    }
    if (WritePiece(writer, start, piece) != kPacked) return kCouldNotWriteArchive;
    done += piece;
  }
  return kPacked;
}

// Each member's bytes, from `start`: taken from the earlier archive, or read again and copied whole, with no second
// measure: the last read asks for one byte more, so a file that changed size since it was measured fails. `found`
// says why a file could not be opened again.
PackOutcome CopyMember(const PackPlace& place, PackPlan& plan, size_t index, uint64_t start, ArchiveWriter& writer,
                       EarlierArchive& earlier, InputResult* found) {
  const PlannedEntry& entry = plan.entries[index];
  uint64_t takenOffset = plan.lines[index].source.takenOffset;
  if (takenOffset != kFromTheFolder) return CopyTakenMember(earlier, takenOffset, entry.dataSize, start, writer);
  if (entry.fileName == nullptr) return kPacked;  // an empty name
  InputFile* file = nullptr;
  *found = OpenMeasuredFile(place.folder, entry.fileName, &file);
  if (*found != kInputFound) return kCouldNotRead;
  *found = kInputUnreadable;  // from here on, a failure is the read's
  PackOutcome result = kPacked;
  uint64_t left = entry.dataSize;
  do {
    uint64_t piece = left < writer.pieceSize ? left : writer.pieceSize;
    if (ReadInputFile(file, writer.piece, piece, piece == left) != 0) result = kCouldNotRead;
    if (result == kPacked) result = WritePiece(writer, start, piece);
    left -= piece;
  } while (left > 0 && result == kPacked);
  CloseInputFile(file);
  return result;
}

// A report of a member that could not be copied.
PackStep ReportUncopied(PackOutcome written, InputResult found, const MemberName& listed) {
  if (written == kCouldNotReadEarlier) {
    PackStep unread = Report(written);
    unread.earlierReason = kEarlierArchiveUnreadable;
    return unread;
  }
  return written == kCouldNotRead ? ReportUnread(found, listed) : Report(written);
}

// Every member's bytes where the layout puts it, and the file padded to its end.
PackStep WriteMembers(const PackPlace& place, PackPlan& plan, const ArchiveLayout& layout, ArchiveWriter& writer,
                      EarlierArchive& earlier) {
  uint64_t end = 0;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    uint64_t start = MemberStart(layout, plan.entryCount, index, end);
    InputResult found = kInputFound;
    PackOutcome written = CopyMember(place, plan, index, start, writer, earlier, &found);
    if (written != kPacked) return ReportUncopied(written, found, plan.entries[index].listed);
    end = start + plan.entries[index].dataSize;
  }
  return Report(WritePiece(writer, ArchiveEnd(layout, plan.entryCount, end), 0));
}

// Header, table and data into the new archive; says what failed.
PackStep WriteArchiveContents(const PackPlace& place, PackPlan& plan, const ArchiveLayout& layout, ArchiveSink* archive,
                              EarlierArchive& earlier) {
  char header[kHeaderSize];
  LayOutHeader(static_cast<uint32_t>(plan.entryCount), header);
  if (WriteToArchive(archive, header, sizeof header) != 0) return Report(kCouldNotWriteArchive);
  PackOutcome written = WriteTable(archive, plan, layout);
  if (written != kPacked) return Report(written);
  uint64_t pieceSize = 64 << 10;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    if (plan.entries[index].dataSize > pieceSize) pieceSize = plan.entries[index].dataSize;
  }
  if (pieceSize > kLargestCopyPiece) pieceSize = kLargestCopyPiece;
  char* buffer = static_cast<char*>(malloc(kPaddingRoom + static_cast<size_t>(pieceSize) + 1));
  if (buffer == nullptr) return Report(kPackOutOfMemory);
  memset(buffer, 0, kPaddingRoom);
  uint64_t tableEnd = kHeaderSize + static_cast<uint64_t>(plan.entryCount) * kEntrySize;
  ArchiveWriter writer = {archive, buffer + kPaddingRoom, pieceSize, tableEnd};
  PackStep report = WriteMembers(place, plan, layout, writer, earlier);
  free(buffer);
  return report;
}

// The first folder on the way to the line's file that does not exist, into `missing`; false where every
// folder on its way stands (the file alone is missing).
bool FirstMissingFolder(const PackPlace& place, const MemberName& listed, char* missing, size_t capacity) {
  char fileName[kPathBufferSize];
  if (MemberNameToFileName(listed.name, listed.nameLength, fileName, sizeof fileName, nullptr) != 0) return false;
  bool windowsNames = UsesWindowsNames();
  for (size_t end = 0; fileName[end] != 0; ++end) {
    if (!IsSeparator(fileName[end], windowsNames) || end == 0 || end >= capacity) continue;
    memcpy(missing, fileName, end);
    missing[end] = 0;
    uint64_t size = 0;
    FileIdentity identity = {};
    InputResult found = MeasureInputFile(place.folder, missing, &size, &identity);
    if (found == kInputMissing) return true;
    if (found != kInputIsFolder) return false;
  }
  return false;
}

// A line the folder cannot give, nor the earlier archive: what it says, and why.
PackStep ReportUnfound(const PackPlan& plan, size_t index) {
  const LineSource& source = plan.lines[index].source;
  PackStep report = ReportNaming(source.unfound, plan.entries[index].listed);
  report.readReason = source.unfoundReason;
  if (source.unfound == kNotInFolder) report.notInFolder = kNorInEarlierArchive;  // its folder asked at the end
  return report;
}

void NoteTaken(TakenFromEarlier& taken, const MemberName& listed) {
  if (taken.count < kMostNamedLines) taken.names[taken.count] = listed;
  ++taken.count;
}

// The lines the folder cannot give, and those of a name listed again below them, from the earlier archive
// (the k-th line of a name takes its k-th entry). Where it cannot be read, the lines it was to give are
// named above the error; where it lacks one that the folder lacks too, that line is the error.
PackStep TakeFromEarlier(PackPlan& plan, EarlierRead read, EarlierArchive& earlier, TakenFromEarlier& taken) {
  if (read == kEarlierRead) SortEarlierByName(earlier, plan.foldsCase);
  if (read != kEarlierRead && read != kEarlierMissing) {
    for (size_t index = 0; index < plan.entryCount; ++index) {
      if (plan.lines[index].source.needsEarlier) NoteTaken(taken, plan.entries[index].listed);
    }
    PackStep unread = Report(taken.count > 0 ? kCouldNotReadEarlier : kPacked);
    unread.earlierReason = read == kEarlierDamaged ? kEarlierArchiveDamaged : kEarlierArchiveUnreadable;
    return unread;
  }
  for (size_t index = 0; index < plan.entryCount; ++index) {
    LineSource& source = plan.lines[index].source;
    PlannedEntry& entry = plan.entries[index];
    uint64_t dataOffset = 0;
    bool sought = (source.needsEarlier || source.prefersEarlier) && read == kEarlierRead &&
                  entry.name.nameLength <= kNameFieldSize;
    bool found = sought && FindEarlierEntry(earlier, entry.name, source.occurrence, &dataOffset, &entry.dataSize);
    if (!found && source.needsEarlier) return ReportUnfound(plan, index);
    if (!found || (entry.listed.nameLength == 0 && entry.dataSize == 0)) continue;  // nothing it lacks
    source.takenOffset = dataOffset;
    entry.fileName = nullptr;  // nothing of the folder is read for it
    ++taken.entryCount;
    if (source.needsEarlier) NoteTaken(taken, entry.listed);
  }
  return NothingAmiss();
}

// Whether the new archive is compressed: as the earlier one is, where it was read, else as its name says.
bool WritesCompressed(const char* archivePath, EarlierRead read, const EarlierArchive& earlier) {
  if (read == kEarlierRead) return earlier.image != nullptr;
  size_t length = strlen(archivePath);
  return length >= 4 && strcmp(archivePath + length - 4, ".onz") == 0;
}

// The archive's image, whole in memory, compressed into its file; the stream's size into `streamSize`.
PackOutcome WriteCompressed(ArchiveSink& sink, uint64_t* streamSize) {
  uint64_t largest = LargestLz11Stream(sink.filled);
  char* stream = largest < SIZE_MAX ? static_cast<char*>(malloc(static_cast<size_t>(largest))) : nullptr;
  size_t written = 0;
  if (stream == nullptr || CompressLz11(sink.image, static_cast<size_t>(sink.filled), stream, &written) != 0) {
    free(stream);
    return kPackOutOfMemory;
  }
  sink.failure = WriteOutputFile(sink.file, stream, written);
  PackOutcome outcome = sink.failure == kOutputDone ? kPacked : kCouldNotWriteArchive;
  free(stream);
  *streamSize = written;
  return outcome;
}

// What a compressed archive's lines tell: its stream's size, and the earlier stream's (0: none).
struct StreamWritten {
  bool compressed;
  uint64_t streamSize;
  uint64_t earlierStreamSize;
  bool compares;    // with the earlier archive, byte for byte
  bool leftAsItIs;  // every byte was the earlier archive's own: nothing is written
};

// Whether the pack compares its bytes with the earlier archive's: where it was read and has as many
// entries. Its header and table are compared first, from memory, so that a pack that changes the table
// reads no more of an archive not compressed than it would.
bool ComparesWithEarlier(const PackPlan& plan, EarlierRead read, const EarlierArchive& earlier) {
  return read == kEarlierRead && earlier.entryCount == plan.entryCount;
}

// The header, the table and the members into the file, or compressed: into the image first. Where every
// byte is the earlier archive's own, nothing is compressed and `form` says it was left as it is.
PackStep WriteInItsForm(const PackPlace& place, PackPlan& plan, const ArchiveLayout& layout, OutputFile* archive,
                        EarlierArchive& earlier, uint64_t archiveSize, StreamWritten& form) {
  bool compressed = form.compressed;
  ArchiveSink sink = {archive, nullptr, 0, form.compares ? &earlier : nullptr, nullptr, 0, 0, {}, kOutputDone};
  if (compressed && (sink.image = static_cast<char*>(malloc(static_cast<size_t>(archiveSize) + 1))) == nullptr) {
    return Report(kPackOutOfMemory);
  }
  if (sink.matched != nullptr && earlier.image == nullptr &&
      (sink.earlierPiece = static_cast<char*>(malloc(kComparedPiece))) == nullptr) {
    sink.matched = nullptr;  // then it is written, as it would be with no earlier archive to compare
  }
  PackStep written = WriteArchiveContents(place, plan, layout, &sink, earlier);
  form.leftAsItIs = written.outcome == kPacked && sink.matched != nullptr && sink.filled == earlier.fileSize;
  if (compressed && written.outcome == kPacked && !form.leftAsItIs) {
    written = Report(WriteCompressed(sink, &form.streamSize));
    form.earlierStreamSize = earlier.streamSize;
  }
  free(sink.earlierPiece);
  free(sink.image);
  if (written.outcome == kCouldNotWriteArchive) written.writeCause = sink.failure;
  return written;
}

// What writing the archive came to besides its step: that it was begun (so that its name is told), its
// entries, what became of the earlier archive, what the new one could not take over, its form, and what
// the earlier archive gave.
struct ArchiveWritten {
  bool begun;
  size_t memberCount;
  EarlierFile earlier;
  AccessKept access;
  StreamWritten form;
  TakenFromEarlier taken;
};

// Everything the new archive holds, read from the folder and the earlier archive, into it, laid out as the
// earlier archive is (as the games' are where none is read), in its form.
PackStep FillArchive(const PackPlace& place, PackPlan& plan, const char* archivePath, OutputFile* archive,
                     ArchiveWritten& written) {
  EarlierArchive earlier = {};
  EarlierRead read = OpenEarlierArchive(archivePath, earlier);
  written.form = {WritesCompressed(archivePath, read, earlier), 0, 0, ComparesWithEarlier(plan, read, earlier), false};
  ArchiveLayout layout =
      read == kEarlierRead ? LearnLayout(earlier.table, earlier.entryCount, earlier.fileSize) : GamesLayout();
  PackStep step = plan.anyFromEarlier ? TakeFromEarlier(plan, read, earlier, written.taken) : NothingAmiss();
  uint64_t archiveSize = 0;
  if (step.outcome == kPacked && ArchiveSize(plan.entries, plan.entryCount, layout, &archiveSize) != 0) {
    step = Report(kArchiveTooBig);
  }
  if (step.outcome == kPacked) step = WriteInItsForm(place, plan, layout, archive, earlier, archiveSize, written.form);
  CloseEarlierArchive(earlier);  // before the new archive takes its name
  return step;
}

PackStep WriteArchive(const PackPlace& place, PackPlan& plan, const char* archivePath, ArchiveWritten& written) {
  written.begun = true;
  written.memberCount = plan.entryCount;
  OutputFile* archive = nullptr;
  OutputResult created = CreateDurableFile(archivePath, &archive);
  if (created != kOutputDone) {
    PackStep failed = Report(created == kOutputOtherUsersFile ? kOtherUsersArchive : kCouldNotWriteArchive);
    failed.writeCause = created;
    return failed;
  }
  written.access = OutputFileAccessKept(archive);
  PackStep step = FillArchive(place, plan, archivePath, archive, written);
  if (step.outcome != kPacked || written.form.leftAsItIs) {  // an unchanged archive stands as it was
    AbandonOutputFile(archive);
    return step;
  }
  OutputResult cause = kOutputDone;
  FinishResult finished = FinishOutputFileKeepingEarlier(archive, HoldsWholeArchive, &written.earlier, &cause);
  // Whichever other step failed, the line is the same: the earlier archive, if any, stands at one of its
  // names.
  if (finished == kNotConfirmed) step.outcome = kArchiveNotConfirmed;
  if (finished == kEarlierNotKept) {
    // A ".bak" that stood, no whole archive, that could not be set aside: the ".bak.old" name was the one.
    step.atSetAsideName = written.earlier == kEarlierBackupStood;
    step.writeCause = cause;
    if (cause == kOutputPathTooLong) step.outcome = kBackupNameTooLong;
    if (cause == kOutputOtherUsersFile) step.outcome = kOtherUsersArchive;
    if (cause == kOutputFolderAtName || cause == kOutputThroughLink || cause == kOutputFileAtName) {
      step.outcome = kBackupInTheWay;
    }
  }
  if (finished != kFinished && finished != kNotConfirmed && step.outcome == kPacked) {
    step.outcome = kCouldNotWriteArchive;
    step.writeCause = cause;
  }
  return step;
}

// The report of a pack, made once at its end: what its road came to, what writing the archive did, and for
// a listed file missing from an open folder, the first folder on its way that does not exist.
PackReport ReportOf(const PackStep& step, const ArchiveWritten& written, const PackPlace& place,
                    const char* archivePath) {
  PackReport report = {};
  report.outcome = step.outcome;
  report.name = step.name;
  report.nameLength = step.nameLength;
  report.readReason = step.readReason;
  report.earlierReason = step.earlierReason;
  report.writeCause = step.writeCause;
  report.atSetAsideName = step.atSetAsideName;
  report.notInFolder = step.notInFolder;
  if (step.outcome == kNotInFolder && step.notInFolder == kNorInEarlierArchive && place.folder != nullptr &&
      FirstMissingFolder(place, {step.name, step.nameLength}, report.missingFolder, sizeof report.missingFolder)) {
    report.notInFolder = kItsFolderMissing;
  }
  if (!written.begun) return report;
  report.archiveName = BaseName(archivePath, UsesWindowsNames());
  report.earlierName = report.archiveName;
  report.memberCount = written.memberCount;
  report.earlier = written.earlier;
  report.archiveAccess = written.access;
  report.taken = written.taken;
  report.leftAsItIs = written.form.leftAsItIs;
  report.compressed = written.form.compressed;
  report.streamSize = written.form.streamSize;
  report.earlierStreamSize = written.form.earlierStreamSize;
  return report;
}

// The pack of an open folder, with --add-new first where `addNew`: one plan, read once, and the folder
// walked once for the notice.
PackReport PackOpenFolder(const PackPlace& place, const char* folderPath, const char* archivePath, bool addNew,
                          PackPlan& plan, AddedNames& added) {
  NameList unlisted = {};
  PackStep step = addNew ? AddNewFiles(place, folderPath, plan, added, unlisted) : ReadOrderList(place, plan, false);
  if (step.outcome == kPacked) step = MeasureMembers(place, plan);
  ArchiveWritten written = {};
  if (step.outcome == kPacked) step = WriteArchive(place, plan, archivePath, written);
  PackReport report = ReportOf(step, written, place, archivePath);
  if (report.outcome == kPacked) FindNotices(place, plan, &report, addNew ? nullptr : &report.unlisted);
  if (report.outcome == kPacked && addNew) {
    report.unlisted = unlisted;  // the files --add-new's walk found and did not add
  } else {
    ReleaseNameList(unlisted);
  }
  return report;
}

// The archive beside the folder: FOLDER.onz where `onz` asks for it, or where it stands and FOLDER.one does
// not; else FOLDER.one, and where FOLDER.onz stands too, `otherFormLeft`.
void ChooseArchive(const char* folderPath, size_t folderLength, bool onz, char* archivePath, bool* otherFormLeft) {
  memcpy(archivePath, folderPath, folderLength);  // beside the folder the path names
  memcpy(archivePath + folderLength, ".onz", sizeof ".onz");
  bool compressedStands = SomethingStandsAt(archivePath);
  memcpy(archivePath + folderLength, ".one", sizeof ".one");
  bool plainStands = SomethingStandsAt(archivePath);
  if (onz || (compressedStands && !plainStands)) memcpy(archivePath + folderLength, ".onz", sizeof ".onz");
  *otherFormLeft = !onz && compressedStands && plainStands;
}

// The folder the path the user gave names, and the archive beside it; kPacked, or why there is none.
PackStep ResolvePackPaths(const char* givenPath, bool onz, char* folderPath, char* archivePath, size_t* folderLength,
                          bool* otherFormLeft) {
  size_t givenLength = TrimmedLength(givenPath, UsesWindowsNames());
  FolderPathResult resolved = kFolderHasNoName;
  if (givenLength > 0 && FitsPathBuffer(givenLength, kOrderListNameLength)) {
    resolved = ResolveFolderPath(givenPath, folderPath, kPathBufferSize);
  } else if (givenLength > 0) {
    resolved = kFolderPathTooLong;
  }
  *folderLength = resolved == kFolderPathResolved ? strlen(folderPath) : 0;
  if (resolved == kFolderHasNoName) return Report(kNotAFolder);
  if (resolved == kFolderPathTooLong || !FitsPathBuffer(*folderLength, kOrderListNameLength)) {
    return Report(kPathTooLong);  // also leaves room for ".one"
  }
  ChooseArchive(folderPath, *folderLength, onz, archivePath, otherFormLeft);
  return NothingAmiss();
}

void ReleaseReport(PackReport& report) {
  for (size_t index = 0; index < report.added.notAddedCount; ++index) free(report.added.notAdded[index].name);
  free(report.added.notAdded);
  free(report.listedTwice);
  ReleaseNameList(report.unlisted);
}

}  // namespace

int PackFolder(const char* givenPath, bool addNew, bool onz) {
  char folderPath[kPathBufferSize];
  char archivePath[kPathBufferSize];
  PackPlan plan = {};
  PackPlace place = {};
  size_t folderLength = 0;
  bool otherFormLeft = false;
  PackStep resolved = ResolvePackPaths(givenPath, onz, folderPath, archivePath, &folderLength, &otherFormLeft);
  if (resolved.outcome == kPacked && OpenInputFolder(folderPath, &place.folder) != 0) resolved = Report(kNotAFolder);
  AddedNames added = {};
  PackReport report = ReportOf(resolved, {}, place, archivePath);
  if (place.folder != nullptr) {
    place.pathLength = folderLength;
    report = PackOpenFolder(place, folderPath, archivePath, addNew, plan, added);
    CloseInputFolder(place.folder);
  }
  report.givenPath = givenPath;
  report.otherFormLeft = otherFormLeft;
  report.addedNew = addNew;
  report.added = added;
  PrintPackReport(report);  // before the plan goes: a name in the report points into the list
  ReleaseReport(report);
  ReleasePlan(plan);
  return report.outcome == kPacked ? 0 : 1;
}
