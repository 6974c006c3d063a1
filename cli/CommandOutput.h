#pragma once

// What every command of the tool does with its messages and its output: messages go
// to standard error prefixed with the program's name; the output goes to the
// --output file, replaced only once complete, or to standard output.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantorel::cli {

// "vantorel-cli: <message>" and a line end; bytes of the message that are not UTF-8
// (from a file name or a file's content) are shown as "\xFF".
void printLine(std::ostream& err, const std::string& message);

// Whether --output names a file (none or "-" is standard output).
bool writesToFile(const std::optional<std::filesystem::path>& outputPath);

// A file a command reads, with the option that named it ("--profile"), or what else
// named it ("the profile's elevation file").
struct NamedInput {
  std::string option;
  std::optional<std::filesystem::path> path;
};

// Whether the file output is the same file as one of the inputs, so that the result
// would replace what it was made from. The files are compared by device and inode,
// so another spelling of the name, a link or a hard link is caught too; an output
// that does not exist yet is none of them. Prints the refusal, naming both options,
// when it is.
bool outputIsAnInput(const std::optional<std::filesystem::path>& outputPath, const std::vector<NamedInput>& inputs,
                     std::ostream& err);

// For a file output, creates and removes a trial temporary file beside it, so that
// an output that cannot be written is reported before minutes of work rather than
// after them; the real one is created only once the result exists, so an
// interrupted run leaves nothing behind. Prints the reason and returns false when
// the file cannot be written.
bool outputIsWritable(const std::optional<std::filesystem::path>& outputPath, std::ostream& err);

// Writes `rendered` to the file (atomically) or to `out`; returns the exit code,
// having printed the reason for a failure.
int deliverOutput(std::string_view rendered, const std::optional<std::filesystem::path>& outputPath,
                  std::ostream& out, std::ostream& err);

}  // namespace vantorel::cli
