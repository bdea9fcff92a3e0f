/*
 * Gives every fuzz target the same quiet surroundings and a scratch area of its own process. Quiet
 * installs, once, a user interface that answers each message with its cancel result and a
 * diagnostic reporter that drops everything. ScratchDir makes one directory named after the
 * process id on its first call, and ScratchSubdir and WriteInput build paths under it. WriteSeed
 * writes only when ORVANE_FUZZ_SEEDS names a non-empty directory, so targets can call it without
 * checking, and WantSeeds lets them skip building seeds otherwise.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/diagnostics.h"
#include "ui/messages.h"
#include "ui/silent_progress.h"

namespace orv::fuzz {
namespace {

// Answers every message as Escape would, every question with its cancel answer.
class QuietUI final : public TUserInterface {
 public:
  int ShowMessage(const TMessageRequest& request) override {
    return CancelResultFor(request.buttons);
  }
  std::unique_ptr<TProgress> CreateProgress() override {
    return std::make_unique<TSilentProgress>();
  }
};

// Created on the first ScratchDir call as a function-local static, so its destructor runs at
// normal exit and removes the whole tree together with every input written into it.
struct Scratch {
  std::string path;
  Scratch() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    // The process id keeps parallel fuzzing workers from sharing or removing one another's
    // directory; e.g. pid 4242 gives <tmp>/orvane-fuzz-4242/. A creation error stays in ec and is
    // not reported.
    path = (base / ("orvane-fuzz-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(path, ec);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

void Quiet() {
  // The flag makes every later call return at once; the interface is a static, so the address
  // handed to SetUserInterface stays valid for the rest of the run.
  static bool done = false;
  if (done) return;
  done = true;
  static QuietUI ui;
  SetUserInterface(&ui);
  SetDiagnosticReporter([](std::string_view) {});
}

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

// Errors creating the subdirectory are ignored and the path is returned either way; e.g.
// ScratchSubdir("DBLUSER") gives ScratchDir() + "DBLUSER/".
std::string ScratchSubdir(std::string_view name) {
  std::string dir = ScratchDir() + std::string(name) + "/";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::string WriteInput(std::string_view name, const uint8_t* data, size_t size) {
  std::string path = ScratchDir() + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::string WriteInput(std::string_view name, std::string_view bytes) {
  return WriteInput(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool WantSeeds() {
  const char* dir = std::getenv("ORVANE_FUZZ_SEEDS");
  // An empty value counts as unset, the same test WriteSeed applies.
  return dir && *dir;
}

void WriteSeed(std::string_view name, const void* bytes, size_t size) {
  const char* dir = std::getenv("ORVANE_FUZZ_SEEDS");
  if (!dir || !*dir) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream out(std::string(dir) + "/" + std::string(name), std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}  // namespace orv::fuzz
