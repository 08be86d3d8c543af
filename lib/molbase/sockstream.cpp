// Socket stream buffer over BSD sockets, the socket streams and the listening socket.
#include "molbase/sockstream.h"

#include "molbase/CException.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {
const char* const kSource = "lib/sockstream";

// Only a receive or send timeout (SO_RCVTIMEO, SO_SNDTIMEO) makes a blocking socket answer
// EAGAIN: report it as the timeout it is.
int timedOut()
{
  errno = ETIMEDOUT;
  return -1;
}
} // namespace

// Gives 1 when the descriptor's file type equals type, 0 when it is another type and -1 when fstat
// fails, so callers compare with 1 rather than test for truth.
int molbase::isfdtype(int fd, int type)
{
  struct stat st;
  if (fstat(fd, &st) != 0)
    return -1;
  return (st.st_mode & S_IFMT) == static_cast<mode_t>(type) ? 1 : 0;
}

sockstreambuf::sockstreambuf()
{
  mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (mFd < 0)
    throw CFatalSocketException("socket creation failed", kSource, __LINE__)
        << ": " << std::strerror(errno);
  resetGetArea();
}

sockstreambuf::sockstreambuf(int fd) : mFd(fd)
{
  resetGetArea();
}

// Once the delegated constructor has finished, the object counts as constructed: if open throws,
// the destructor still runs and closes the socket.
sockstreambuf::sockstreambuf(const char* host, int port) : sockstreambuf()
{
  open(host, port);
}

sockstreambuf::~sockstreambuf()
{
  close();
}

void sockstreambuf::resetGetArea()
{
  // With all three pointers equal the get area is empty, so the next character read goes to
  // underflow. The four bytes in front are room for put-back.
  setg(mBuffer + 4, mBuffer + 4, mBuffer + 4);
}

sockstreambuf* sockstreambuf::open(const char* host, int port)
{
  const char* name = host != nullptr ? host : "";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
    throw CSocketException("unknown host: ") << name;
  // Only the first address found is used. The lookup was given no service, so the port is filled
  // in here, in network byte order.
  sockaddr_in addr;
  std::memcpy(&addr, found->ai_addr, sizeof addr);
  freeaddrinfo(found);
  addr.sin_port = htons(static_cast<uint16_t>(port));

  int r = connectBounded(&addr, sizeof addr);
  if (r != 0)
    throw CConnectionException("connection to ")
        << name << " via port #" << port << " failed:\n\t" << std::strerror(errno);
  return this;
}

// Returns 0, or -1 with the reason in errno. With a timeout set, the socket is made non-blocking
// for the duration of the call, so that connect returns at once and poll does the bounded waiting.
// Without one, flags stays -1 and connect blocks; poll is then reached only after a signal
// interrupts it.
int sockstreambuf::connectBounded(const void* addr, unsigned len)
{
  const sockaddr* sa = static_cast<const sockaddr*>(addr);
  int flags = mTimeout > 0 ? ::fcntl(mFd, F_GETFL) : -1;
  if (flags >= 0)
    ::fcntl(mFd, F_SETFL, flags | O_NONBLOCK);
  int r = ::connect(mFd, sa, len);
  if (r != 0 && (errno == EINTR || errno == EINPROGRESS)) {
    // The connection goes on in the background: wait for it and take its outcome.
    pollfd p{mFd, POLLOUT, 0};
    int wait = mTimeout > 0 ? mTimeout : -1;
    while ((r = ::poll(&p, 1, wait)) < 0 && errno == EINTR) {
    }
    // The socket turns writable when the attempt ends, whether it succeeded or not; SO_ERROR tells
    // which.
    int err = 0;
    socklen_t errlen = sizeof err;
    if (r == 0) {
      r = -1;
      errno = ETIMEDOUT;
    } else if (r > 0 && ::getsockopt(mFd, SOL_SOCKET, SO_ERROR, &err, &errlen) == 0) {
      r = err == 0 ? 0 : -1;
      errno = err;
    } else {
      r = -1;
    }
  }
  if (flags >= 0) {
    // The fcntl call may overwrite errno, which open still needs for its message.
    int saved = errno;
    ::fcntl(mFd, F_SETFL, flags);
    errno = saved;
  }
  return r;
}

void sockstreambuf::setTimeout(int milliseconds)
{
  // Zero means no limit, both to the socket options and to connectBounded, so negative values are
  // folded into it.
  mTimeout = milliseconds > 0 ? milliseconds : 0;
  applyTimeout();
}

// Sets one fixed point in time that all later reads and writes share, whereas the socket timeouts
// start afresh with each system call. Zero or less removes the deadline.
void sockstreambuf::setDeadline(int milliseconds)
{
  mHasDeadline = milliseconds > 0;
  mDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

bool sockstreambuf::awaitBeforeDeadline(short events)
{
  if (!mHasDeadline)
    return true;
  for (;;) {
    // The cast drops fractions, so less than a whole millisecond left counts as expired. A wait
    // longer than INT_MAX is cut to fit poll, and the loop then waits for the rest.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    mDeadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0)
      break;
    pollfd p{mFd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (r > 0)
      return true;
    if (r < 0 && errno != EINTR)
      return true; // the receive or send itself reports the error
  }
  timedOut();
  return false;
}

void sockstreambuf::applyTimeout()
{
  if (mFd < 0)
    return;
  // 2500 ms becomes 2 s and 500000 us.
  timeval tv{mTimeout / 1000, (mTimeout % 1000) * 1000};
  ::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(mFd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

sockstreambuf* sockstreambuf::close()
{
  if (mFd < 0)
    return this;
  // The result reflects the shutdown alone, but the descriptor is released and the get area
  // emptied whatever it says. Setting mFd to -1 makes a second close, such as the destructor's, do
  // nothing.
  int r = sys_close();
  // The buffer never uses the descriptor again: release it now rather than leak it.
  ::close(mFd);
  mFd = -1;
  resetGetArea();
  return r == 0 ? this : nullptr;
}

bool sockstreambuf::is_open() const
{
  return mFd >= 0 && molbase::isfdtype(mFd, S_IFSOCK) == 1;
}

sockstreambuf::int_type sockstreambuf::underflow()
{
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  // Moves up to four consumed bytes to just below mBuffer + 4, where the new byte goes. On the
  // first read keep is 0; on the second it is 1, and the old byte moves from offset 4 to offset 3.
  // Just one byte is fetched, so no more is taken from the socket than the reader asked for.
  int keep = static_cast<int>(std::min<std::ptrdiff_t>(gptr() - eback(), 4));
  std::memmove(mBuffer + 4 - keep, gptr() - keep, static_cast<size_t>(keep));
  if (sys_read(mBuffer + 4, 1) != 1)
    return traits_type::eof();
  setg(mBuffer + 4 - keep, mBuffer + 4, mBuffer + 5);
  return traits_type::to_int_type(*gptr());
}

// Delivers all n bytes or throws; the remainder is received straight into the caller's memory,
// past mBuffer.
std::streamsize sockstreambuf::xsgetn(char* buffer, std::streamsize n)
{
  if (n <= 0)
    return 0;
  // A byte already taken in by a character read comes first.
  std::streamsize have = std::min<std::streamsize>(egptr() - gptr(), n);
  std::memcpy(buffer, gptr(), static_cast<size_t>(have));
  gbump(static_cast<int>(have));
  std::streamsize done = have;
  while (done < n) {
    int want = static_cast<int>(std::min<std::streamsize>(n - done, INT_MAX));
    int got = sys_read(buffer + done, want);
    if (got != want) {
      // With n = 100, one byte buffered and a peer that closes after 40 more, this reports 41/100.
      // An error or timeout gives -1 instead.
      long count = got < 0 ? got : static_cast<long>(done + got);
      throw CSocketException("Warning: incomplete read (")
          << count << "/" << static_cast<long>(n) << " bytes):\n\t" << std::strerror(errno);
    }
    done += got;
  }
  return n;
}

std::streamsize sockstreambuf::xsputn(const char* data, std::streamsize n)
{
  std::streamsize done = 0;
  while (done < n) {
    int want = static_cast<int>(std::min<std::streamsize>(n - done, INT_MAX));
    int sent = sys_write(data + done, want);
    if (sent != want)
      throw CSocketException("Warning: incomplete write (")
          << sent << "/" << static_cast<long>(n) << " bytes):\n\t" << std::strerror(errno);
    done += sent;
  }
  return n;
}

// Returns fewer than n bytes only when the peer has closed. An error or timeout gives -1, even if
// some bytes had arrived.
int sockstreambuf::sys_read(char* buffer, int n)
{
  // A peer that closes sets no error number: start from none.
  errno = 0;
  int got = 0;
  while (got < n) {
    if (!awaitBeforeDeadline(POLLIN))
      return -1;
    ssize_t r = ::recv(mFd, buffer + got, static_cast<size_t>(n - got), MSG_NOSIGNAL);
    if (r > 0)
      got += static_cast<int>(r);
    else if (r == 0)
      break;
    else if (errno == EAGAIN || errno == EWOULDBLOCK)
      return timedOut();
    else if (errno != EINTR)
      return -1;
  }
  return got;
}

// Returns n or -1, never a partial count.
int sockstreambuf::sys_write(const char* data, int n)
{
  int sent = 0;
  while (sent < n) {
    if (!awaitBeforeDeadline(POLLOUT))
      return -1;
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
    // ends the process.
    ssize_t r = ::send(mFd, data + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
    if (r >= 0)
      sent += static_cast<int>(r);
    else if (errno == EAGAIN || errno == EWOULDBLOCK)
      return timedOut();
    else if (errno != EINTR)
      return -1;
  }
  return n;
}

int sockstreambuf::sys_close()
{
  // Shutdown ends the connection for the peer even if another process holds a copy of the
  // descriptor; closing alone would not.
  return ::shutdown(mFd, SHUT_RDWR) == 0 ? 0 : -1;
}

sockstreambase::~sockstreambase()
{
  close();
}

void sockstreambase::close()
{
  if (mBuf.is_open() && mBuf.close() == nullptr)
    setstate(std::ios_base::badbit);
}

void Sockstream::open(const char* host, int port)
{
  // Drops error bits left from earlier use. A failed open is reported by exception, not by a state
  // bit.
  clear();
  sockstreambase::rdbuf()->open(host, port);
}

void oSockstream::open(const char* host, int port)
{
  clear();
  sockstreambase::rdbuf()->open(host, port);
}

ServerSocket::ServerSocket(int port)
{
  mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mPort = port;
  if (mFd < 0)
    return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // For port 0 the system picks a free port, and mPort must hold the one actually bound.
    socklen_t len = sizeof addr;
    if (::getsockname(mFd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      mPort = ntohs(addr.sin_port);
  }
  ::listen(mFd, 0);
}

// The caller owns the returned stream and must delete it. Null means accept failed for a reason
// other than a signal.
Sockstream* ServerSocket::accept()
{
  int fd;
  do
    fd = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return nullptr;
  return new Sockstream(fd);
}

void ServerSocket::close()
{
  if (mFd >= 0)
    ::close(mFd);
  mFd = -1;
}
