#pragma once

#include "cli/RoundFile.h"
#include "cli/RoundOptions.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace quill::cli {

// What `quillmere round` prints: a line per file (unless quiet or JSON), a
// line per failure on the error stream, the changes of a dry run, a progress
// bar on the error stream when it is a terminal, and the JSON summary.
class RoundReport {
public:
    RoundReport(const RoundOptions& options, std::ostream& out, std::ostream& err, bool terminal,
                std::size_t fileCount);

    void fileDone(const FileOutcome& outcome);
    void cellChanged(const std::string& path, const WalkProgress& at, const std::string& before,
                     const std::string& after);
    // Clears the progress bar and prints the JSON summary when asked for.
    void finish(const std::vector<FileOutcome>& outcomes);

private:
    void clearBar();
    void drawBar(const std::string& lastPath);

    const RoundOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_showBar;
    std::size_t m_fileCount;
    std::size_t m_done = 0;
    bool m_barShown = false;
};

// One failure as its line reads: "PATH: Sheet1!B2: message", or "PATH: message".
std::string FailureLine(const FileOutcome& outcome);

} // namespace quill::cli
