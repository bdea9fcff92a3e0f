#pragma once
// The stand-in server under load: concurrent administrator sessions sending mixed requests
// (reads of every kind and changes of their own record), beside a client that sends
// garbage; what every change was acknowledged as, and whether it is still there afterwards.
//
// Each client k owns the server user LOADk and changes its digital-archive entry, writing a
// counter that goes up with every change: a change the server acknowledged and then lost
// shows as a stored counter below the last one acknowledged.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct LoadOptions {
  int clients = 32;
  int requests = 10000;     // per client
  int change_percent = 30;  // of each client's requests
  bool garbage = true;      // one more client sending bytes that are no request
  std::string password;     // the administrator's
};

struct LoadResult {
  uint64_t requests = 0;  // answered or failed, garbage not counted
  uint64_t errors = 0;    // a transport failure or a refusal
  uint64_t changes = 0;   // acknowledged
  uint64_t garbage_connections = 0;
  double seconds = 0;
  std::vector<uint32_t> acknowledged;  // per client: the last counter acknowledged (0: none)
  std::string first_error;
};

// Lets administrators work concurrently and creates the users LOAD1..LOADn. False when the
// server refused.
bool PrepareLoad(uint16_t port, const std::string& password, int clients, std::string* why);

// Runs the load until every client has sent its requests, or `stop` turns true (then the
// clients stop at their next request; a client stops too at its first failure when
// `stop_on_error`). `acknowledged`, when given, counts the changes acknowledged so far while
// the load runs.
LoadResult RunLoad(uint16_t port, const LoadOptions& options, std::atomic<bool>* stop = nullptr,
                   bool stop_on_error = false, std::atomic<uint64_t>* acknowledged = nullptr);

// Reads back each client's entry: the number of clients whose stored counter is below the
// last one acknowledged (a lost update). -1 when the server cannot be read.
int CountLostUpdates(uint16_t port, const std::string& password, const LoadResult& result);

// The peak resident memory of a process in kB (VmHWM), or -1.
long PeakResidentKb(pid_t pid);

}  // namespace orv::test
