// TCP socket streams: a stream buffer over a connected socket, the binary streams on it, and a
// minimal listening socket.
#ifndef MOLBASE_SOCKSTREAM_H
#define MOLBASE_SOCKSTREAM_H

#include "molbase/Binstream.h"

#include <chrono>
#include <ios>
#include <streambuf>

// glibc declares its own isfdtype in <sys/socket.h>; the library's lives apart from it.
namespace molbase {
// -1 when the descriptor's status cannot be read; 1 when its file type (S_IF* bits) is type;
// else 0.
int isfdtype(int fd, int type);
} // namespace molbase

// Moves bytes between a stream and a socket. Binary values bypass the buffer: xsgetn and
// xsputn move exactly the bytes asked for or throw CSocketException. Sends never raise
// SIGPIPE, and receives and sends interrupted by a signal are repeated. Single characters are
// read through a one-byte area with 4 bytes of put-back room; there is no put area.
class sockstreambuf : public std::streambuf {
public:
  // A new unconnected TCP socket; CFatalSocketException when none can be made.
  sockstreambuf();
  // Takes over a connected descriptor (an accepted connection, one end of a socket pair).
  explicit sockstreambuf(int fd);
  // A new socket connected with open(host, port).
  sockstreambuf(const char* host, int port);
  sockstreambuf(const sockstreambuf&) = delete;
  sockstreambuf& operator=(const sockstreambuf&) = delete;
  ~sockstreambuf() override;

  // Connects to the first IPv4 address of host. CSocketException when the host does not
  // resolve, CConnectionException when the connection fails.
  sockstreambuf* open(const char* host, int port);
  // Shuts the connection down both ways and releases the descriptor; null when the shutdown
  // fails. A closed buffer returns this.
  sockstreambuf* close();
  bool is_open() const;
  int descriptor() const { return mFd; }
  // Bounds every later connect, send and receive of this buffer by `milliseconds` (0, the
  // default, waits without limit), so that a peer that stops answering cannot hang the caller.
  // A connection that does not complete in time fails like a refused one
  // (CConnectionException); a receive or send that times out throws the incomplete read or
  // write error, naming the timeout.
  void setTimeout(int milliseconds);
  int getTimeout() const { return mTimeout; }
  // Bounds all the receives and sends from now on together by `milliseconds` (0 clears the
  // bound): a peer that trickles a message byte by byte, each byte within the timeout above,
  // still has to deliver it whole in time. Past it they fail as a timeout does.
  void setDeadline(int milliseconds);

protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* buffer, std::streamsize n) override;
  std::streamsize xsputn(const char* data, std::streamsize n) override;
  // Receives until n bytes are in or the peer closed; the count, or -1 on an error.
  virtual int sys_read(char* buffer, int n);
  // Sends all n bytes; n, or -1 on an error.
  virtual int sys_write(const char* data, int n);
  // 0 when the shutdown succeeds, -1 otherwise.
  virtual int sys_close();

private:
  void resetGetArea();
  void applyTimeout();
  // connect(2) bounded by mTimeout; 0 or -1 with errno set.
  int connectBounded(const void* addr, unsigned len);

  // Waits until the descriptor is ready for events or the deadline passed; false then, with
  // errno ETIMEDOUT. True at once without a deadline.
  bool awaitBeforeDeadline(short events);

  int mFd = -1;
  int mTimeout = 0;
  bool mHasDeadline = false;
  std::chrono::steady_clock::time_point mDeadline;
  char mBuffer[5]; // 4 bytes of put-back room, then the one-byte read area
};

// The stream base that owns one sockstreambuf.
class sockstreambase : virtual public std::ios {
public:
  sockstreambase() { init(&mBuf); }
  explicit sockstreambase(int fd) : mBuf(fd) { init(&mBuf); }
  ~sockstreambase() override;

  // A failing close sets the bad state; a closed stream is left as it is.
  void close();
  sockstreambuf* rdbuf() const { return const_cast<sockstreambuf*>(&mBuf); }

private:
  sockstreambuf mBuf;
};

// Two-way binary stream on a TCP connection.
class Sockstream : public sockstreambase, public Binstream {
public:
  Sockstream() : Binstream(sockstreambase::rdbuf()) {}
  explicit Sockstream(int fd) : sockstreambase(fd), Binstream(sockstreambase::rdbuf()) {}
  Sockstream(const char* host, int port) : Sockstream() { open(host, port); }
  ~Sockstream() override = default;

  // Clears the state, then connects; the buffer's exceptions pass to the caller.
  void open(const char* host, int port);
  void close() override { sockstreambase::close(); }
  sockstreambuf* rdbuf() const { return sockstreambase::rdbuf(); }
};

// Binary input from a connected descriptor.
class iSockstream : public sockstreambase, public iBinstream {
public:
  iSockstream() : iBinstream(sockstreambase::rdbuf()) {}
  explicit iSockstream(int fd) : sockstreambase(fd), iBinstream(sockstreambase::rdbuf()) {}
  ~iSockstream() override = default;

  void close() override { sockstreambase::close(); }
  sockstreambuf* rdbuf() const { return sockstreambase::rdbuf(); }
};

// Binary output to a server.
class oSockstream : public sockstreambase, public oBinstream {
public:
  oSockstream() : oBinstream(sockstreambase::rdbuf()) {}
  explicit oSockstream(int fd) : sockstreambase(fd), oBinstream(sockstreambase::rdbuf()) {}
  oSockstream(const char* host, int port) : oSockstream() { open(host, port); }
  ~oSockstream() override = default;

  void open(const char* host, int port);
  void close() override { sockstreambase::close(); }
  sockstreambuf* rdbuf() const { return sockstreambase::rdbuf(); }
};

// A listening TCP socket on every local address. Errors of socket, bind and listen are not
// reported: they show when accept fails. The descriptor stays open until close().
class ServerSocket {
public:
  // Port 0 binds an ephemeral port; GetPort() tells which.
  explicit ServerSocket(int port);
  ~ServerSocket() = default;

  // Waits for a connection: a new stream owned by the caller, or null when accept fails.
  Sockstream* accept();
  void close();
  int GetPort() const { return mPort; }
  int descriptor() const { return mFd; }

private:
  int mFd = -1;
  int mPort = 0;
};

#endif
