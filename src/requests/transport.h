#pragma once
// The TCP transport: connecting with the registration handshake, and moving one request
// and its reply across a connection in 534-byte packets.
//
// Every failure here is reported to the diagnostic reporter only. A reply that breaks the
// protocol (a wrong echoed request code, a length or packet count that does not add up, a
// repeated or out-of-range packet index, a connection closed mid-reply, a time-out, a local
// error while storing the data) fails the request and shuts the connection down, so that
// nothing of a broken reply can be taken for the next one.

#include <array>
#include <cstdint>
#include <string>

#include "platform/socket.h"
#include "requests/request_rec.h"

namespace orv {

struct TTransportSettings {
  int io_timeout_ms = 120000;      // send and receive time-out on a connection
  // Waiting for a connect and then for the registration: a server that is stopped (or hangs)
  // takes the connection in its system's queue but never registers it; that is told well
  // before a reply would be given up.
  int connect_timeout_ms = 15000;
  uint32_t max_reply_bytes = 64u << 20;  // larger replies are refused
  // A whole reply must arrive within io_timeout_ms plus the time its length takes at this
  // rate (bytes per second): a peer that drips its reply a byte at a time, each within the
  // time-out, is given up rather than waited on for ever.
  uint32_t min_reply_rate = 16384;
  bool small_send_buffer = true;   // ask for a send buffer of 0 bytes (the OS clamps it)
  std::string spill_directory;     // "" = the work directory
};

// The settings used by every connection; tests and the benchmark shorten or widen them.
TTransportSettings& TransportSettings();

// Starts and stops the socket library (nothing to do on POSIX; kept for symmetry).
bool StartSockets();
void StopSockets();

struct TConnection {
  int socket = platform::kNoSocket;
  uint32_t connection_id = 0;
  uint16_t registration_value = 0;
  // The connection was made but no registration came within the connect time-out: the server
  // is there and does not answer (stopped, or hanging).
  bool silent = false;
};

// Connects to address:port (address in dotted order, port in host order) and reads the
// registration packet, both within the connect time-out. False, with nothing left open, when
// either fails.
bool ConnectToServer(const platform::IPv4Address& address, uint16_t port, TConnection& out);

void CloseConnection(int socket);

// Sends the request in `rec` (its header fields; r_ReplyCode carries the database-list
// version) with `payload` (may be null), then receives the reply into `rec`. On success
// rec holds the reply and its data; on failure rec is cleared.
bool Transact(int socket, uint32_t connection_id, TRequestRec& rec, const TRequestData* payload);

// The program's request counter: the value sent with the most recent request.
uint16_t SequenceNumber();
void SetSequenceNumber(uint16_t value);  // for tests

}  // namespace orv
