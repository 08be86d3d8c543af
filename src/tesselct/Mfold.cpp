// Running mfold for the sprout route: its file names, the FASTA file, the process and the
// private directory of a run.
#include "tesselct/Mfold.h"

#include "tesselscript/CEvalException.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

std::string MfoldRun::commandLine() const
{
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty())
      line += ' ';
    line += arg;
  }
  return line;
}

namespace {
void checkLength(const std::string& text, const char* what)
{
  if (text.size() > kMfoldTextMax)
    throw CEvalException("sprout: the ")
        << what << " is longer than " << int(kMfoldTextMax) << " characters: \"" << text << "\".";
}
} // namespace

MfoldRun MakeMfoldRun(const std::string& dir, const std::string& name, int secStruct, int epc,
                      int win)
{
  // The name becomes a file name in dir, and nothing else.
  if (name.empty() || name.find('/') != std::string::npos)
    throw CEvalException("sprout: \"") << name << "\" cannot name a file.";
  MfoldRun run;
  run.fasta = dir + "/" + name + ".fa";
  // A secStruct of 0 or 1 gives "name.fa_1.ct", and 3 gives "name.fa_3.ct".
  run.ct = run.fasta + "_" + std::to_string(secStruct < 1 ? 1 : secStruct) + ".ct";
  run.argv = {"mfold", "SEQ=" + run.fasta};
  if (epc >= 0)
    run.argv.push_back("P=" + std::to_string(epc));
  if (win >= 0)
    run.argv.push_back("W=" + std::to_string(win));
  // The command line adds at least the 10 characters of "mfold SEQ=" to the path, so a FASTA path
  // of 246 characters passes this check but fails the last one.
  checkLength(run.fasta, "FASTA file name");
  checkLength(run.ct, "CT file name");
  checkLength(run.commandLine(), "mfold command line");
  return run;
}

FastaWriter::FastaWriter(const std::string& path, const std::string& name) : mPath(path)
{
  // O_CLOEXEC keeps the descriptor out of a program started by RunProgram while the file is open.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0664);
  // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here.
  if (fd >= 0 && !(mFile = ::fdopen(fd, "w")))
    ::close(fd);
  if (!mFile)
    throw CEvalException("Unable to open \"") << path << "\": " << std::strerror(errno) << ".";
  std::fprintf(mFile, "> %s\n", name.c_str());
}

FastaWriter::~FastaWriter()
{
  close();
}

void FastaWriter::add(char letter)
{
  ++mCount;
  std::fputc(letter, mFile);
  // The count runs over the whole sequence, so the 50th letter meets both tests and its line ends
  // in a blank before the line end.
  if (mCount % 10 == 0)
    std::fputc(' ', mFile);
  if (mCount % 50 == 0)
    std::fputc('\n', mFile);
}

void FastaWriter::finish()
{
  std::fputs("\n\n", mFile);
  // The error flag must be read before fclose, which ends the stream. fclose also writes out what
  // is still buffered, so its own result counts too.
  bool failed = std::ferror(mFile) != 0;
  failed = std::fclose(mFile) != 0 || failed;
  mFile = nullptr;
  if (failed)
    throw CEvalException("Unable to write \"") << mPath << "\": " << std::strerror(errno) << ".";
}

void FastaWriter::close()
{
  if (mFile)
    std::fclose(mFile);
  // The null pointer lets the destructor call this after finish or an earlier close without
  // closing twice.
  mFile = nullptr;
}

int RunProgram(const std::vector<std::string>& argv, const char* workDir)
{
  if (argv.empty())
    return -1;
  // Everything the child needs is made before the fork.
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the call.
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string failure = argv[0] + ": cannot be started: ";
  // The program writes to the same outputs, so text still buffered here has to go out first to
  // keep the order.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  // As system() does: a SIGCHLD handler must not reap the child before we do.
  sigset_t chld, saved;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &saved);
  pid_t pid = ::fork();
  if (pid == 0) {
    // A blocked signal stays blocked across exec, so the program would otherwise start with
    // SIGCHLD held off.
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (!workDir || ::chdir(workDir) == 0)
      ::execvp(args[0], args.data());
    // Reached only when chdir or execvp failed, with errno from whichever it was. Plain write and
    // _exit leave alone the stream buffers and exit handlers copied from the parent, which then
    // receives 127 * 256 = 32512.
    const char* reason = std::strerror(errno);
    ssize_t ignored = ::write(2, failure.data(), failure.size());
    ignored = ::write(2, reason, std::strlen(reason));
    ignored = ::write(2, "\n", 1);
    (void)ignored;
    ::_exit(127);
  }
  // Stays -1 when fork fails.
  int status = -1;
  if (pid > 0) {
    // A signal handler can interrupt the wait while the child still runs, so EINTR means waiting
    // again.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return status;
}

PrivateDirectory::PrivateDirectory()
{
  // mkdtemp replaces the X's in place, hence a writable array.
  char name[] = "/tmp/tessel-sprout-XXXXXX";
  if (!::mkdtemp(name))
    throw CEvalException("Unable to make a private directory in /tmp: ")
        << std::strerror(errno) << ".";
  mPath = name;
}

PrivateDirectory::~PrivateDirectory()
{
  // With an error code remove_all reports a failed removal there instead of throwing a filesystem
  // error out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}
