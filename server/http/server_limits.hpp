// What one server process allows its clients: body sizes, connections, threads, stop time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrix::server::http {

struct ServerLimits {
  std::size_t json_body_bytes = 1 << 20;     // 1 MiB
  std::size_t upload_body_bytes = 10 << 20;  // 10 MiB, multipart uploads
  // One object posted to the cloud storage's form-upload address: a 240-second answer recording
  // is about 7.7 MB, so this leaves room without letting one request hold much memory.
  std::size_t cloud_upload_body_bytes = 32 << 20;  // 32 MiB
  // What one cloud access key may keep stored in total, over all its buckets.
  std::uint64_t cloud_bytes_per_access_key = std::uint64_t{1} << 30;  // 1 GiB
  std::size_t header_bytes = 64 << 10;  // larger headers are answered 431
  // Request bodies held in memory at once over all connections (eight of the largest uploads). A
  // body that would pass it is answered 503 before it is read, so that clients without any
  // credentials cannot make the server hold more.
  std::size_t bodies_in_memory_bytes = 256 << 20;
  std::size_t websocket_message_bytes = 1
                                        << 20;  // one WebSocket message (an audio piece is ~10 KiB)
  // Beyond this the server stops accepting until a connection ends, so that descriptors remain
  // for the database and files of the connections it has.
  std::size_t max_connections = 512;
  // Threads for handlers that wait on storage; the I/O threads never do.
  unsigned worker_threads = 8;
  // After a stop, a request still arriving gets this long before its connection is closed.
  std::chrono::milliseconds stop_grace = std::chrono::seconds(2);
};

}  // namespace kestrix::server::http
