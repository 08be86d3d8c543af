// The outside folding program mfold as the sprout route runs it: its files, the FASTA file it
// reads, starting it without a shell, and the private directory of a run.
#ifndef TESSEL_MFOLD_H
#define TESSEL_MFOLD_H

#include <cstdio>
#include <string>
#include <vector>

// Longest path, and longest command line, that a run accepts.
constexpr std::size_t kMfoldTextMax = 255;

// The files and the arguments of one run: "dir/name.fa", the k-th structure mfold leaves as
// "dir/name.fa_k.ct", and "mfold" "SEQ=" path ["P=" epc] ["W=" win].
struct MfoldRun {
  std::string fasta;
  std::string ct;
  std::vector<std::string> argv;

  // The program name and the arguments joined by single blanks, as reported.
  std::string commandLine() const;
};

// k is secStruct raised to 1; epc and win are passed when 0 or more. Throws CEvalException
// when the name is empty or holds a '/', or a path or the command line is longer than
// kMfoldTextMax.
MfoldRun MakeMfoldRun(const std::string& dir, const std::string& name, int secStruct, int epc,
                      int win);

// Writes mfold's FASTA file: "> " name, the letters with a blank after every 10th and a line end
// after every 50th, then two line ends.
class FastaWriter {
public:
  // Creates or truncates the file (mode 0664, never through a symbolic link); CEvalException
  // "Unable to open "path": error." when it cannot.
  FastaWriter(const std::string& path, const std::string& name);
  FastaWriter(const FastaWriter&) = delete;
  FastaWriter& operator=(const FastaWriter&) = delete;
  // Closes the file if finish did not, leaving what was written.
  ~FastaWriter();

  void add(char letter);
  // Writes the final line ends and closes the file; CEvalException when a write failed.
  void finish();
  // Closes the file as it stands.
  void close();

private:
  std::string mPath;
  std::FILE* mFile = nullptr;
  int mCount = 0;
};

// Runs the program named by argv[0], found along PATH, with those arguments and no command
// interpreter, in workDir when it is not null, and waits for it. Returns its wait status: 0
// for a normal exit with 0, the exit code times 256 for another exit, 127 times 256 when the
// program cannot be started, -1 when no process could be made or waited for.
int RunProgram(const std::vector<std::string>& argv, const char* workDir);

// A new directory only this user can enter, made under /tmp, and removed with all it holds
// when the object goes.
class PrivateDirectory {
public:
  // CEvalException when the directory cannot be made.
  PrivateDirectory();
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  ~PrivateDirectory();

  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

#endif
