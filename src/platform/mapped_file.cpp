/*
 * Maps a file read-only and enters the mapping's address range in a table of 16 slots read by one
 * process-wide SIGBUS handler. A fault inside an entered range gets a zero page mapped over the
 * faulting page and marks its slot as shrunk; any other fault goes to the previous handler or the
 * default action. The handler is installed on the first Map.
 */
#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orv::platform {
namespace {

// The mappings the SIGBUS handler knows; a slot is free while its begin is 0.
constexpr int kSlots = 16;
// The fields are atomics because the signal handler reads them while Map and Unmap may change them
// on another thread.
struct TSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> shrank{false};
};
TSlot g_slots[kSlots];
struct sigaction g_previous;
std::once_flag g_installed;

void RestoreAndRaise(int sig, siginfo_t* info, void* context) {
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) {
      g_previous.sa_sigaction(sig, info, context);
      return;
    }
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void OnBusError(int sig, siginfo_t* info, void* context) {
  const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  for (TSlot& s : g_slots) {
    const uintptr_t begin = s.begin.load(std::memory_order_acquire);
    if (begin != 0 && addr >= begin && addr < s.end.load(std::memory_order_acquire)) {
      const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      // The address is rounded down to its page: with 4096-byte pages, 0x7f0012a4 becomes
      // 0x7f001000.
      void* at = reinterpret_cast<void*>(addr & ~(page - 1));
      // An empty page in place of the one the file no longer has; the read then goes on.
      if (mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        break;
      }
      s.shrank.store(true, std::memory_order_release);
      return;
    }
  }
  RestoreAndRaise(sig, info, context);
}

void InstallHandler() {
  struct sigaction sa {};
  sa.sa_sigaction = OnBusError;
  // SA_NODEFER leaves SIGBUS unblocked inside the handler, so the raise in RestoreAndRaise takes
  // effect at once instead of waiting for the handler to return.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, &g_previous);
}

}  // namespace

bool MappedFile::Map(const File& file, uint64_t size, std::error_code& ec) {
  Unmap();
  if (size == 0 || size > static_cast<uint64_t>(SIZE_MAX)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  std::call_once(g_installed, InstallHandler);
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, file.Fd(), 0);
  if (p == MAP_FAILED) {
    ec = {errno, std::system_category()};
    return false;
  }
  madvise(p, static_cast<size_t>(size), MADV_SEQUENTIAL);
  for (int i = 0; i < kSlots; ++i) {
    uintptr_t expected = 0;
    // The atomic exchange claims a free slot even when several threads map at once; shrank is
    // cleared before end is published.
    if (g_slots[i].begin.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(p))) {
      g_slots[i].shrank.store(false);
      g_slots[i].end.store(reinterpret_cast<uintptr_t>(p) + size, std::memory_order_release);
      slot_ = i;
      break;
    }
  }
  if (slot_ < 0) {  // no room to guard it: not mapped
    munmap(p, static_cast<size_t>(size));
    ec = std::make_error_code(std::errc::too_many_files_open);
    return false;
  }
  data_ = static_cast<const uint8_t*>(p);
  size_ = size;
  ec.clear();
  return true;
}

void MappedFile::Unmap() {
  if (!data_) return;
  munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
  // The slot is freed only after munmap, so the range stays guarded for as long as it is mapped.
  if (slot_ >= 0) g_slots[slot_].begin.store(0, std::memory_order_release);
  data_ = nullptr;
  size_ = 0;
  slot_ = -1;
}

bool MappedFile::Shrank() const {
  return slot_ >= 0 && g_slots[slot_].shrank.load(std::memory_order_acquire);
}

}  // namespace orv::platform
