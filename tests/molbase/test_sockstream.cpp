// Socket streams against loopback peers made inside the test: values, short reads, refused and
// unresolvable connections, writes to a vanished peer, interrupted reads.
#include "molbase/CException.h"
#include "molbase/sockstream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every descriptor of these tests gives up after a few seconds instead of blocking forever, so
// a fault shows as a failure, never as a hang.
void bound(int fd)
{
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

struct Pair {
  int a = -1, b = -1;
  Pair()
  {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
      bound(a);
      bound(b);
    }
  }
};

// A connected TCP pair over loopback: the client opened by name, the server side accepted.
struct Loopback {
  ServerSocket server{0};
  Sockstream client;
  std::unique_ptr<Sockstream> peer;
  Loopback()
  {
    bound(server.descriptor());
    bound(client.rdbuf()->descriptor());
    client.open("127.0.0.1", server.GetPort());
    peer.reset(server.accept());
    if (peer)
      bound(peer->rdbuf()->descriptor());
  }
  ~Loopback() { server.close(); }
};

std::string encoded(const std::function<void(oBinstream&)>& write)
{
  std::stringbuf sb;
  oBinstream out(&sb);
  write(out);
  return sb.str();
}

} // namespace

TEST(Sockstream, ValuesCrossLoopbackByteForByte)
{
  Loopback net;
  ASSERT_TRUE(net.peer);
  ASSERT_TRUE(net.client.rdbuf()->is_open());
  auto record = [](oBinstream& o) { o << 258 << 'A' << "hello" << -2.5f << short(-3) << 7L; };
  record(net.client);
  std::string want = encoded(record);
  std::string got(want.size(), '\0');
  ASSERT_TRUE(net.peer->readBytes(&got[0], got.size()));
  EXPECT_EQ(got, want);

  // And back the other way, read as values.
  record(*net.peer);
  int i = 0;
  char c = 0;
  char text[16];
  float f = 0;
  short s = 0;
  long l = 0;
  net.client >> i >> c >> text >> f >> s >> l;
  EXPECT_FALSE(net.client.fail());
  EXPECT_EQ(i, 258);
  EXPECT_EQ(c, 'A');
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(f, -2.5f);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(l, 7L);

  // A successful close keeps the state; the stream is closed afterwards, and a second close
  // changes nothing.
  net.client.close();
  EXPECT_TRUE(net.client.good());
  EXPECT_FALSE(net.client.rdbuf()->is_open());
  net.client.close();
  EXPECT_TRUE(net.client.good());
}

TEST(Sockstream, ShortReadThrowsWithCounts)
{
  Pair p;
  ASSERT_GE(p.a, 0);
  iSockstream in(p.a);
  ASSERT_EQ(send(p.b, "\x00\x01", 2, 0), 2);
  ::close(p.b);
  int v = 99;
  try {
    in >> v;
    FAIL() << "short read accepted";
  } catch (CConnectionException&) {
    FAIL() << "not a connection failure";
  } catch (CSocketException& e) {
    EXPECT_EQ(std::string(e.GetMessage()).rfind("Warning: incomplete read (2/4 bytes):\n\t", 0), 0u)
        << e.GetMessage();
  }
  EXPECT_EQ(v, 99);
}

TEST(Sockstream, CharacterReadsAndPutBack)
{
  Pair p;
  ASSERT_GE(p.a, 0);
  iSockstream in(p.a);
  ASSERT_EQ(send(p.b, "abcdef\x00\x00\x00\x05", 10, 0), 10);
  ::close(p.b);
  std::istream& text = in;
  EXPECT_EQ(text.get(), 'a');
  EXPECT_EQ(text.get(), 'b');
  EXPECT_EQ(text.get(), 'c');
  ASSERT_TRUE(text.unget());
  ASSERT_TRUE(text.unget());
  EXPECT_EQ(text.get(), 'b');
  char rest[3];
  ASSERT_TRUE(in.readBytes(rest, 3)); // a binary read takes the byte already buffered first
  EXPECT_EQ(std::string(rest, 3), "cde");
  EXPECT_EQ(text.get(), 'f');
  int v = 0;
  in >> v;
  EXPECT_EQ(v, 5);
  EXPECT_EQ(text.get(), std::char_traits<char>::eof()); // peer gone: end of input
}

TEST(Sockstream, RefusedConnectionNamesHostAndPort)
{
  // A port that was just listened on and closed: nothing listens there now.
  ServerSocket gone(0);
  int port = gone.GetPort();
  gone.close();
  ASSERT_GT(port, 0);
  Sockstream s;
  try {
    s.open("127.0.0.1", port);
    FAIL() << "connected to a closed port";
  } catch (CConnectionException& e) {
    EXPECT_EQ(std::string(e.GetMessage()), "connection to 127.0.0.1 via port #" +
                                               std::to_string(port) + " failed:\n\t" +
                                               std::strerror(ECONNREFUSED));
  }
  // The same through the output form, caught as the base class.
  oSockstream o;
  EXPECT_THROW(o.open("localhost", port), CSocketException);
}

TEST(Sockstream, UnknownHost)
{
  // A label longer than DNS allows: the resolver refuses it before any query leaves the machine.
  std::string host = std::string(70, 'x') + ".invalid";
  Sockstream s;
  try {
    s.open(host.c_str(), 6006);
    FAIL() << "resolved " << host;
  } catch (CConnectionException&) {
    FAIL() << "not a connection failure";
  } catch (CSocketException& e) {
    EXPECT_EQ(std::string(e.GetMessage()), "unknown host: " + host);
  }
}

TEST(Sockstream, WriteToVanishedPeerThrowsWithoutSigpipe)
{
  // SIGPIPE left at its default would end the whole test program here.
  struct sigaction dfl {
  }, old{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);

  Loopback net;
  ASSERT_TRUE(net.peer);
  net.peer.reset(); // closes the accepted end
  std::string message;
  for (int i = 0; i < 100000 && message.empty(); ++i) {
    try {
      net.client << i;
    } catch (CSocketException& e) {
      message = e.GetMessage();
    }
  }
  EXPECT_EQ(message.rfind("Warning: incomplete write (-1/4 bytes):\n\t", 0), 0u) << message;

  Pair p;
  ASSERT_GE(p.a, 0);
  oSockstream out(p.a);
  ::close(p.b);
  EXPECT_THROW(out << 1, CSocketException);
  sigaction(SIGPIPE, &old, nullptr);
}

namespace {
std::atomic<int> gSignals{0};
void countSignal(int)
{
  ++gSignals;
}
} // namespace

TEST(Sockstream, InterruptedReadIsRepeated)
{
  struct sigaction sa {
  }, old{};
  sa.sa_handler = countSignal; // no SA_RESTART: a blocked receive returns EINTR
  sigaction(SIGUSR1, &sa, &old);

  Pair p;
  ASSERT_GE(p.a, 0);
  iSockstream in(p.a);
  std::atomic<bool> done{false};
  int value = 0;
  std::string error;
  std::thread reader([&] {
    try {
      in >> value;
    } catch (CException& e) {
      error = e.GetMessage();
    }
    done = true;
  });
  // Interrupt the reader a few times (each signal either breaks its receive or lands before
  // it), then send the value in two pieces.
  for (int k = 0; k < 3 && !done; ++k) {
    pthread_kill(reader.native_handle(), SIGUSR1);
    usleep(20000);
  }
  ASSERT_EQ(send(p.b, "\x00\x00", 2, 0), 2);
  pthread_kill(reader.native_handle(), SIGUSR1);
  usleep(20000);
  ASSERT_EQ(send(p.b, "\x01\x02", 2, 0), 2);
  reader.join();
  ::close(p.b);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(value, 258);
  EXPECT_GE(gSignals.load(), 1);
}

TEST(Sockstream, DescriptorTypeTest)
{
  Pair p;
  ASSERT_GE(p.a, 0);
  EXPECT_EQ(molbase::isfdtype(p.a, S_IFSOCK), 1);
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(molbase::isfdtype(fd, S_IFSOCK), 0);
  EXPECT_EQ(molbase::isfdtype(fd, S_IFCHR), 1);
  ::close(fd);
  EXPECT_EQ(molbase::isfdtype(fd, S_IFSOCK), -1);

  // A stream on a socket pair is open until closed; then its descriptor is released.
  {
    Sockstream s(p.a);
    EXPECT_TRUE(s.rdbuf()->is_open());
    s.close();
    EXPECT_TRUE(s.good());
    EXPECT_FALSE(s.rdbuf()->is_open());
  }
  EXPECT_EQ(molbase::isfdtype(p.a, S_IFSOCK), -1);
  ::close(p.b);
}

TEST(Sockstream, TimeoutBoundsSilentPeersAndFullListeners)
{
  // A peer that accepts but never answers: the bounded receive gives up with the timeout.
  ServerSocket server(0);
  bound(server.descriptor());
  Sockstream client;
  client.rdbuf()->setTimeout(100);
  EXPECT_EQ(client.rdbuf()->getTimeout(), 100);
  client.open("127.0.0.1", server.GetPort());
  std::unique_ptr<Sockstream> peer(server.accept());
  ASSERT_TRUE(peer);
  int v = 0;
  try {
    client >> v;
    FAIL() << "read from a silent peer returned";
  } catch (CSocketException& e) {
    EXPECT_EQ(std::string(e.GetMessage()),
              std::string("Warning: incomplete read (-1/4 bytes):\n\t") + std::strerror(ETIMEDOUT));
  }

  // A listener that accepts nothing: once its queue is full, the kernel drops further
  // connection requests, and a bounded connect fails as a connection error.
  ServerSocket full(0);
  std::vector<std::unique_ptr<Sockstream>> queued;
  std::string message;
  for (int k = 0; k < 64 && message.empty(); ++k) {
    queued.emplace_back(new Sockstream);
    queued.back()->rdbuf()->setTimeout(200);
    try {
      queued.back()->open("127.0.0.1", full.GetPort());
    } catch (CConnectionException& e) {
      message = e.GetMessage();
    }
  }
  EXPECT_EQ(message, "connection to 127.0.0.1 via port #" + std::to_string(full.GetPort()) +
                         " failed:\n\t" + std::strerror(ETIMEDOUT));
  full.close();
  server.close();
}
