// Runs the stand-in fragment server as a child process for a test and tells its port.
#ifndef TESSEL_TESTS_STANDIN_H
#define TESSEL_TESTS_STANDIN_H

#include <string>
#include <vector>

// Starts fragserv_standin with the given options (see its source for them) and waits for its
// "port N" line. The destructor stops the program if it still runs.
class StandIn {
public:
  explicit StandIn(const std::vector<std::string>& options);
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn();

  // 0 when the program did not start or printed no port.
  int Port() const { return mPort; }
  // Stops the program (SIGTERM), waits for it and returns its exit status (-1 when killed).
  int Stop();

  // The requests the program logged into `logDir` with --log, in order.
  static std::vector<std::string> Requests(const std::string& logDir);
  // The path of the program, for tests that start it their own way.
  static const char* Program();

private:
  int mPid = -1;
  int mOut = -1;
  int mPort = 0;
};

#endif
