// The stream of one exploreLV child as the parent's reader thread receives it: model messages
// (header lines and residues) and the end record. The first byte gives the residue count the
// reader expects (0-3); the rest arrives over a local socket, as from a child.
#include "FuzzSupport.h"

#include "tesseleval/ProbabilisticSearch.h"

#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    std::abort();
  // The child's side writes the bytes and hangs up; a writer thread, so that no socket buffer
  // size bounds the input.
  std::thread child([&] {
    std::size_t sent = 1;
    while (sent < size) {
      const ssize_t n = send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0)
        break;
      sent += std::size_t(n);
    }
    close(fds[1]);
  });
  // The parent takes nothing: the reader discards what it hands over. No pid: nothing to
  // kill or reap.
  HandOff handOff(1);
  handOff.stopping = true;
  ReaderArg arg{&handOff, fds[0], &handOff.pids[0], std::size_t(data[0] % 4)};
  std::unique_ptr<SearchStatsRecord> record(childReaderThread(arg));
  child.join();
  return 0;
}
