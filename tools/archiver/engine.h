#pragma once
// The archiver engine ("qlcl32.dll"): zip archives on libarchive.
//
// qlzip ARCHIVE PATH...
//   Creates ARCHIVE (replacing an earlier one only once the new one is complete) from the
//   files and directories named, each directory with everything below it. Entries keep the
//   names as given, so every PATH must be relative and stay below the current directory.
// qlunzip [-t] [-o] ARCHIVE [-d DIR]
//   Extracts every entry into DIR (the current directory by default; created when missing),
//   or with -t reads every entry through and checks it. Existing files are kept unless -o
//   is given. An archive with an entry that would land outside DIR (an absolute name, a
//   ".." step, a path through a link stored in the archive), a link whose target is
//   absolute or leads outside DIR, or a device, pipe or socket is refused whole: nothing is
//   extracted. The sizes the entries declare must fit into DIR's free space (with a
//   margin) before anything is written, and an entry whose data grows beyond its declared
//   size is an error (what was written of it is removed).
//
// Results: kQlOk, or one of the failures below; messages go to standard error, the
// entries handled to standard output.

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kQlOk = 0,
  kQlUsage = 1,    // a wrong command line
  kQlFailed = 2,   // an unreadable or damaged archive or file, a failed write
  kQlRefused = 3,  // an archive with entries that would leave the target directory
};

// Runs one tool ("qlzip" or "qlunzip", UTF-8) with its arguments (without the program
// name). Never throws.
__attribute__((visibility("default"))) int qlcl_run(const char* tool, int argc,
                                                    const char* const* argv);

#ifdef __cplusplus
}
#endif
