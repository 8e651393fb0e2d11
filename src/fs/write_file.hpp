// Writing a whole file.
#pragma once

#include <string>
#include <string_view>

#include "fs/file_calls.hpp"

namespace tessaro_fs {

// Writes `text` whole to the file at `path`. An existing regular file of one link (`path` may be a
// symbolic link to it, and may pass through /proc/self/cwd or another process's /proc/<pid>/root) is
// replaced: the text goes to a new file in its folder, flushed to the disk and given the old file's
// owner and group, permission bits, extended attributes and the inode flags a user sets (nodump,
// noatime, sync, secure deletion, undeletable, compression, no copy-on-write), which is then renamed
// over it, so that a failed write leaves the old file as it was; the new file is removed then. At no
// moment does the new file let anyone do more than the old one does. Every other target is written
// in place, as `open(path, "w")` writes it: a new file is created with the permission bits 0o666
// before the process's file-creation mask; a regular file is truncated when it has several links, is
// a file of /proc or named by a link there (`/dev/stdout`, `/dev/fd/N`: a file that a descriptor has
// open), is a mount point of its own, lies in an append-only or immutable folder, or in one that
// refuses a new file (EACCES, EPERM, EROFS) or a rename over it, or when the new file could not be
// given its owner, group, extended attributes or inode flags; a FIFO or a device is written as it
// is. An existing target is opened with the flags of `open(path, "w")` but O_TRUNC, so that the
// system refuses what it refuses that (another's file in a folder with the sticky bit, under
// `fs.protected_regular`), with the same error. Any other failure on the way
// to a replace (no descriptor or memory left, a full disk) is raised, the old file untouched. When
// another writer replaces or removes the file between its opening and its replacement, the path is
// opened again (a few times at most: "the target kept changing while it was replaced: another
// writer replaced or removed it" then), so that no text goes to a file that no name shows.
// FileError: the system's text "{} (os error {})", "failed to write whole buffer" when the
// system takes no more bytes, and "file name contained an unexpected NUL byte" for a path holding
// one (no file is touched then). A system call that a signal interrupts is retried after
// `interrupted`, which also runs after each short write and every `kFileChunk` bytes written.
void write_file(std::string_view text, const std::string& path, const Interrupted& interrupted = {});

}  // namespace tessaro_fs
