// The engine's public face: an extraction job and the worker that runs it. Nothing of the
// user interface is seen here; the dialog is reached through JobDialog only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/fpath.h"

class JobDialog {  // what a running job may do to its dialog
 public:
  virtual void AppendLog(const char16_t* text) = 0;
  virtual void SetStartButton(const char16_t* text, bool enabled) = 0;

 protected:
  ~JobDialog() = default;
};

struct ExtractJob {
  std::string key;  // 16 ASCII characters, the bytes of the AES-128 key
  FPath outDir;     // exists when the job starts
  FPath backupDir;
  std::string packageName;  // UTF-8, compared byte for byte
  JobDialog* dialog = nullptr;
  // Set by the dialog when it closes: the job stops at its next chunk or entry, removes the
  // file it was writing and ends without its final line. Outlives the job.
  const std::atomic<bool>* stop = nullptr;

  // The key is wiped when the job is freed, however the job ended.
  ~ExtractJob();

  bool StopRequested() const { return stop && stop->load(std::memory_order_relaxed); }
};

// Writes the package's items of backupDir/App below outDir, logging each item, what could not
// be read and the total, then gives the start button back.
void ExtractBackupFiles(ExtractJob& job);

// The worker thread's entry: runs the job, then deletes it. An exception ends the job with a
// last line and gives the start button back; it never leaves the thread. Returns the thread's
// exit code, 0.
std::uint32_t RunExtractJob(ExtractJob* job);
