// The console: standard output for the program's own texts, standard error
// for hints to the operator.
#pragma once

#include <string>
#include <string_view>

namespace vornakel::platform {

class Console {
 public:
  virtual ~Console() = default;
  // Writes bytes of code page 437 text to standard output.
  virtual void write_out(std::string_view bytes) = 0;
  // Writes a hint for the operator to standard error.
  virtual void write_err(std::string_view text) = 0;
  // True when standard output is a terminal that receives the bytes as
  // they are, untranslated, so that bytes 0x80 to 0x9F act on it as
  // controls.
  virtual bool is_raw_terminal() const { return false; }
};

// Collects what would have been shown, byte for byte.
class StringConsole final : public Console {
 public:
  void write_out(std::string_view bytes) override { out.append(bytes); }
  void write_err(std::string_view text) override { err.append(text); }
  std::string out;
  std::string err;
};

// The process's own standard output and error. When standard output is a
// terminal whose locale uses UTF-8, bytes 0x80 to 0xFF are shown as their
// code page 437 characters in UTF-8; otherwise the bytes go out unchanged.
// Standard output that is no terminal (a file, a pipe) is written once, as
// the console goes out of scope, or before anything goes to standard error:
// a batch script sees the same bytes for one call to the host; a program
// whose output may be large streams it instead (stream_output()).
class SystemConsole final : public Console {
 public:
  SystemConsole();
  ~SystemConsole() override;
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;
  void write_out(std::string_view bytes) override;
  void write_err(std::string_view text) override;
  bool is_raw_terminal() const override { return raw_terminal_; }

  // From now on standard output that is no terminal is written as it comes,
  // one host call for each write_out() (what was held goes first), for a
  // program that writes a large output in pieces of its own size. Once a
  // write failed, what follows is dropped, so that the output never goes
  // on past a gap; finish() tells the failure.
  void stream_output();

  // Ends the program's output and gives its exit status: `status` when
  // standard output took all that was written to it; otherwise one line on
  // standard error ("PROGRAM: standard output could not be written:
  // REASON") and `failure_status`, or `status` when that already tells of
  // a failure. For what a script reads from standard output (a value, a
  // report, the help), where a lost line is a wrong answer. Standard output
  // that was closed when the program started (note_standard_output_closed())
  // loses whatever is written to it, which is told the same way.
  int finish(std::string_view program, int status, int failure_status);

 private:
  void flush();
  // Writes to standard output, keeping the first failure; writes nothing
  // once one failed.
  void write_to_output(std::string_view bytes);

  // How standard output is written.
  enum class Output {
    kHeld,    // kept in held_ and written in one piece
    kAsIs,    // written as it comes, bytes unchanged
    kInUtf8,  // written as it comes, as UTF-8 for a UTF-8 terminal
  };

  Output output_ = Output::kAsIs;
  bool raw_terminal_ = false;
  std::string held_;
  int output_error_ = 0;  // errno of the first failed write, 0 while none
};

// Notes that descriptor 1 was closed when the program started, before
// prepare_process() put the null device there (so that no file of the
// program's could become standard output): from then on a SystemConsole
// writes nothing there and its finish() tells that output as lost.
void note_standard_output_closed();

// True once note_standard_output_closed() was called.
bool standard_output_was_closed();

}  // namespace vornakel::platform
