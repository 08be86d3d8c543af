// The replies of the servers as the program reads them over TCP: the model server's answer to
// request 59 (first byte 0), and the fragment server's answers to requests 4 and 5, a residue
// or transform set and a status (first byte 1 or 2). A loopback server of this process sends
// the rest of the bytes as the reply and hangs up. Labels are numbered by the small database
// of the seeds.
#include "FuzzDatabase.h"
#include "FuzzSupport.h"

#include "molbase/CException.h"
#include "molbase/Model.h"
#include "tesseldb/CEvalGlobals.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/CSetCache.h"
#include "tesseleval/InputObject.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

int gPort = 0;
std::mutex gMutex;
std::string gReply;

// Answers every connection with the current reply once the request has come in whole enough
// (its first 6 bytes; the rest is read over).
void Serve(int listening)
{
  for (;;) {
    int fd = accept(listening, nullptr, nullptr);
    if (fd < 0)
      continue;
    char request[256];
    (void)!recv(fd, request, sizeof request, 0);
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      reply = gReply;
    }
    std::size_t sent = 0;
    while (sent < reply.size()) {
      ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        break;
      sent += std::size_t(n);
    }
    shutdown(fd, SHUT_WR);
    // The client reads to its end; the close waits for it to hang up.
    while (recv(fd, request, sizeof request, 0) > 0) {
    }
    close(fd);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fuzz::StartUp();
  fuzz::SmallDatabase();
  int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listening, 16) != 0 ||
      getsockname(listening, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    std::abort();
  gPort = ntohs(addr.sin_port);
  std::thread(Serve, listening).detach();
  gServerHost = "127.0.0.1";
  gServerPort = gPort;
  gServerReadTimeout = 2000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gReply.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  const int kind = data[0] % 3;
  try {
    if (kind == 0) {
      SocketBinaryInput in("127.0.0.1", gPort, "model%d");
      std::unique_ptr<Model> model(in.read());
      if (model)
        model->validate();
    } else {
      CSetCache cache;
      if (kind == 1)
        delete cache.GetResSetFromServer(fuzz::SmallDatabase(), CResQ(), true, 3, 1.0f);
      else
        delete cache.GetTfoSetFromServer(fuzz::SmallDatabase(), CTfoQ(), true, 3, 1.0f);
    }
  } catch (const CException&) {
  }
  return 0;
}
