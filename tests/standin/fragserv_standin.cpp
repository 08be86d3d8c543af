// A stand-in for the fragment-database server: answers requests 3, 4, 5, 9 and 59 on loopback.
//
// usage: fragserv_standin [--db FILE] [--port N] [--connections N] [--seconds S]
//                         [--status CODE=STATUS]... [--silent CODE]... [--reply CODE=FILE]...
//                         [--log DIR]
//   --db FILE          the database file that answers 3 (version) and 4, 5 (label sets)
//   --port N           the port to listen on (0, the default: an ephemeral port)
//   --connections N    end after N connections (default 16)
//   --seconds S        end after S seconds (default 30)
//   --status CODE=S    answer requests of CODE with status S (a failure unless 0; for 59 a
//                      status other than 9 means no model)
//   --silent CODE      read requests of CODE and never answer them
//   --reply CODE=FILE  answer requests of CODE with the bytes of FILE, whatever they are
//   --log DIR          write the bytes received on connection k to DIR/request-k.bin
// It prints "port N" once listening and "connections K" when it ends; SIGTERM ends it
// once the connection at hand is done. Only 127.0.0.1 is
// listened on. Models stored by request 9 live in memory until the program ends.
#include "tesseldb/CDatabase.h"
#include "tesseldb/CQuery.h"
#include "tesseldb/FragServ.h"
#include "tesseldb/LabelSet.h"

#include "molbase/CException.h"
#include "molbase/Messagestream.h"
#include "molbase/MolBase.h"
#include "molbase/sockstream.h"
#include "molbase/zfstream.h"
#include "nexus/PropertyType.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

struct Options {
  std::string db, log;
  int port = 0;
  int connections = 16;
  int seconds = 30;
  std::map<int, int> status;
  std::set<int> silent;
  std::map<int, std::string> reply;
};

[[noreturn]] void Usage(const char* why)
{
  std::cerr << "fragserv_standin: " << why << "\n"
            << "usage: fragserv_standin [--db FILE] [--port N] [--connections N] [--seconds S]"
               " [--status CODE=STATUS]... [--silent CODE]... [--reply CODE=FILE]... [--log DIR]"
            << std::endl;
  std::exit(2);
}

int Number(const char* text)
{
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0')
    Usage("not a number");
  return static_cast<int>(v);
}

std::pair<int, std::string> CodeValue(const char* text)
{
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr)
    Usage("expected CODE=VALUE");
  return {Number(std::string(text, eq).c_str()), eq + 1};
}

Options Parse(int argc, char** argv)
{
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc)
      Usage("missing value");
    const char* v = argv[++i];
    if (a == "--db")
      o.db = v;
    else if (a == "--port")
      o.port = Number(v);
    else if (a == "--connections")
      o.connections = Number(v);
    else if (a == "--seconds")
      o.seconds = Number(v);
    else if (a == "--status") {
      auto cv = CodeValue(v);
      o.status[cv.first] = Number(cv.second.c_str());
    } else if (a == "--silent")
      o.silent.insert(Number(v));
    else if (a == "--reply")
      o.reply.insert(CodeValue(v));
    else if (a == "--log")
      o.log = v;
    else
      Usage("unknown option");
  }
  return o;
}

// A connection's buffer that keeps every byte it receives, for the request log.
class RecordingBuf : public sockstreambuf {
public:
  explicit RecordingBuf(int fd) : sockstreambuf(fd) {}
  std::string received;

protected:
  int sys_read(char* buffer, int n) override
  {
    int got = sockstreambuf::sys_read(buffer, n);
    if (got > 0)
      received.append(buffer, static_cast<std::size_t>(got));
    return got;
  }
};

class Server {
public:
  explicit Server(Options o) : opt(std::move(o))
  {
    if (!opt.db.empty()) {
      izfBinstream in;
      in.open(opt.db.c_str(), binmode::in);
      if (in.fail())
        Usage("cannot open the database file");
      in >> db;
      hasDb = true;
    }
  }

  void Serve(int fd, int k)
  {
    RecordingBuf buf(fd);
    buf.setTimeout(5000);
    Binstream s(&buf);
    try {
      int code = -1;
      s >> code;
      Answer(code, s, buf);
    } catch (CException& e) {
      std::cerr << "fragserv_standin: " << e << std::endl;
    }
    if (!opt.log.empty()) {
      std::ofstream log(opt.log + "/request-" + std::to_string(k) + ".bin", std::ios::binary);
      log << buf.received;
    }
  }

private:
  int StatusFor(int code, int otherwise) const
  {
    auto found = opt.status.find(code);
    return found != opt.status.end() ? found->second : otherwise;
  }

  // Reads the arguments of the request, then answers it as configured.
  void Answer(int code, Binstream& s, RecordingBuf& buf)
  {
    std::string name;
    switch (code) {
    case kServiceVersion:
      break;
    case kServiceResSetByQuery:
    case kServiceTfoSetByQuery:
      break; // the query is read with the answer
    case kServiceStoreModel:
    case kServiceFetchModel: {
      char* text = nullptr;
      s >> &text;
      std::unique_ptr<char[]> owned(text);
      name = text;
      break;
    }
    default:
      return;
    }
    if (code == kServiceStoreModel) {
      // Nothing is answered: the model is the rest of the connection.
      std::string model;
      for (int c = buf.sbumpc(); c != std::char_traits<char>::eof(); c = buf.sbumpc())
        model += static_cast<char>(c);
      models[name] = model;
      return;
    }
    if (code == kServiceResSetByQuery)
      ReadQueryAndSelect<CResQ>(s, db.confos);
    else if (code == kServiceTfoSetByQuery)
      ReadQueryAndSelect<CTfoQ>(s, db.transfos);

    if (opt.silent.count(code)) {
      // Hold the connection without a word until the client gives up.
      pollfd p{buf.descriptor(), POLLIN, 0};
      ::poll(&p, 1, 10000);
      return;
    }
    auto canned = opt.reply.find(code);
    if (canned != opt.reply.end()) {
      std::ifstream in(canned->second, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      s.writeBytes(bytes.data(), bytes.size());
      return;
    }
    switch (code) {
    case kServiceVersion:
      s << (hasDb ? db.GetDate() : "2004/03/31") << (hasDb ? db.GetCreator() : "standin")
        << kDatabaseMajor << kDatabaseMinor << (hasDb ? gDatabasePatch : kDatabaseWritePatch)
        << StatusFor(code, 0);
      break;
    case kServiceResSetByQuery:
    case kServiceTfoSetByQuery: {
      int status = StatusFor(code, 0);
      if (status != 0 || !answer)
        s << 0 << 0 << status; // an empty set, then the failure
      else
        s << *answer << 0;
      answer.reset();
      break;
    }
    case kServiceFetchModel: {
      auto found = models.find(name);
      int status = StatusFor(code, found != models.end() ? kFetchModelFound : 0);
      s << status;
      if (status == kFetchModelFound && found != models.end())
        s.writeBytes(found->second.data(), found->second.size());
      break;
    }
    }
  }

  // The answer to a label-set request: the matching labels, diversity-sorted when asked.
  template <class Query> void ReadQueryAndSelect(Binstream& s, LabelSet& all)
  {
    Query q;
    char sort = 0;
    int n = 0;
    float ratio = 1;
    s >> q >> sort >> n >> ratio;
    if (s.fail())
      throw CLibException("truncated label-set request");
    answer.reset(all.Select(q));
    if (sort && !answer->empty()) {
      double base = n > 0 ? n : static_cast<double>(answer->size());
      unsigned int target = static_cast<unsigned int>(
          std::min(std::ceil(base * ratio), static_cast<double>(answer->size())));
      if (target > 0)
        answer->SortByDiversity(target);
    }
  }

  Options opt;
  CDatabase db;
  bool hasDb = false;
  std::unique_ptr<LabelSet> answer;
  std::map<std::string, std::string> models;
};

volatile sig_atomic_t gStop = 0;
void RequestStop(int)
{
  gStop = 1;
}

} // namespace

int main(int argc, char** argv)
{
  Options opt = Parse(argc, argv);
  MolBaseInit();
  NexusInit();
  gOut->setThreshold(1);
  // SIGTERM ends the program between connections, so that the last one is logged whole.
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigaction(SIGTERM, &stop, nullptr);
  std::unique_ptr<Server> server;
  try {
    server.reset(new Server(opt));
  } catch (CException& e) {
    std::cerr << "fragserv_standin: " << e << std::endl;
    return 1;
  }

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(opt.port));
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("fragserv_standin");
    return 1;
  }
  std::cout << "port " << ntohs(addr.sin_port) << std::endl;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.seconds);
  int served = 0;
  while (served < opt.connections && !gStop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0)
      break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0)
      continue;
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0)
      continue;
    server->Serve(c, ++served);
  }
  ::close(fd);
  std::cout << "connections " << served << std::endl;
  return 0;
}
