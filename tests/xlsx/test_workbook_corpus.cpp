/*
 * Runs every file of the shared real-world corpus through open, a read of every cell, a rewrite of
 * every numeric cell, save and reopen, and checks that each cell shows the same text afterwards. A
 * file may be refused, but only by a WorkbookError that names the file's path and is thrown while
 * opening, reading or editing; save and reopen must never fail. Outcomes are counted by stage and
 * by the start of the message, then printed. When no filter is set, more than 300 files must save.
 */
#include "numfmt/TypedNumber.h"
#include "tests/xlsx/Fixtures.h"
#include "xlsx/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

namespace fs = std::filesystem;

// Lists the regular files under corpus/real-world, skipping .md and .txt. The list is sorted so
// the run order and printed output stay the same from run to run. A missing root gives an empty
// list, and the test then skips.
std::vector<fs::path> corpusFiles()
{
    std::vector<fs::path> files;
    const fs::path root = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() != ".md" && entry.path().extension() != ".txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Rewrites every numeric cell with its own text, as a rounding run would.
int rewriteNumbers(Workbook& book)
{
    // Counts the cells rewritten. A cell is rewritten only when its shown text parses as a typed
    // number under a default NumberLocale; setting a cell to that same text turns it into the
    // stored number.
    int changed = 0;
    const numfmt::NumberLocale locale;
    for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
        auto& sheet = book.worksheet(i);
        const auto used = sheet.usedRange();
        if (!used)
            continue;
        sheet.forEachCell(*used, [&](int row, int column) {
            const std::string text = sheet.cellText(row, column);
            if (text.empty() || !numfmt::isTypedNumber(text, locale))
                return;
            try {
                sheet.setCellValue(row, column, text);
                ++changed;
            } catch (const WorkbookError& error) {
                // Protected or array cells refuse, as in the spreadsheet.
                const std::string message = error.what();
                // A refusal whose message mentions protected, array or data table cells is
                // expected and skipped; any other WorkbookError is rethrown and fails the file.
                if (message.find("protected") == std::string::npos && message.find("array") == std::string::npos
                    && message.find("data table") == std::string::npos)
                    throw;
            }
        });
    }
    return changed;
}

// Collects texts sheet by sheet in the order forEachCell visits cells. The comparison below
// matches cells by position, so both workbooks must visit the same cells in the same order.
std::vector<std::string> allTexts(Workbook& book)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
        auto& sheet = book.worksheet(i);
        if (const auto used = sheet.usedRange())
            sheet.forEachCell(*used, [&](int row, int column) { texts.push_back(sheet.cellText(row, column)); });
    }
    return texts;
}

} // namespace

TEST(WorkbookCorpus, EveryRealWorldFileIsSavedOrRefusedClearly)
{
    const auto files = corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus under " << QUILLMERE_SHARED_DIR;
    fixtures::TempDir dir;
    std::map<std::string, int> outcomes;
    int saved = 0;
    // QUILLMERE_CORPUS_FILTER=text narrows the run to files whose name holds the text.
    const char* filter = std::getenv("QUILLMERE_CORPUS_FILTER");
    for (const auto& file : files) {
        // An unset filter runs every file.
        if (filter && file.filename().string().find(filter) == std::string::npos)
            continue;
        const std::string copy = dir.file(file.filename().string());
        // Works on a copy in the temporary directory so the corpus file is never written to; a
        // file left there with the same name is replaced.
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        // The shared corpus is read-only, and so would be the copy: a read-only file is refused.
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        // Records the step that threw, so the handler can tell a refusal while opening, reading or
        // editing from a failure in save or reopen.
        std::string stage = "open";
        try {
            auto book = Workbook::open(copy);
            stage = "read";
            // The texts are dropped; reading every cell is itself the check.
            allTexts(*book);
            stage = "edit";
            rewriteNumbers(*book);
            // What the cells show once edited is what they show when reopened.
            const auto before = allTexts(*book);
            stage = "save";
            book->save();
            stage = "reopen";
            auto reopened = Workbook::open(copy);
            const auto after = allTexts(*reopened);
            EXPECT_EQ(after.size(), before.size()) << file;
            // Only the first differing cell is reported for each file, which keeps the output
            // short.
            for (std::size_t i = 0; i < std::min(after.size(), before.size()); ++i)
                if (after[i] != before[i]) {
                    ADD_FAILURE() << file << ": cell " << i << " showed \"" << before[i] << "\", now \"" << after[i]
                                  << "\"";
                    break;
                }
            ++saved;
            ++outcomes["saved"];
        } catch (const WorkbookError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(copy), std::string::npos) << file << ": " << message;
            EXPECT_TRUE(stage == "open" || stage == "read" || stage == "edit")
                << file << " failed at " << stage << ": " << message;
            // Keeps up to 60 characters of the message after the path as the tally key, so files
            // refused for the same reason count together, e.g. "open:: the package holds more than
            // one part named …".
            std::string kind = message.substr(message.find(copy) + copy.size());
            kind = kind.substr(0, std::min<std::size_t>(kind.size(), 60));
            ++outcomes[stage + ":" + kind];
            // Refusals while opening are only counted; later ones are printed one by one.
            if (stage != "open")
                std::cout << file.filename().string() << " [" << stage << "] " << message << "\n";
        } catch (const std::exception& error) {
            ADD_FAILURE() << file << " failed at " << stage << " with an unexpected error: " << error.what();
        }
        fs::remove(copy);
    }
    for (const auto& [kind, count] : outcomes)
        std::cout << count << "  " << kind << "\n";
    // The 300-file floor holds only when the whole corpus ran.
    if (!filter) {
        EXPECT_GT(saved, 300);
    }
}
