// Every .xls, .xlsb and .ods of the real-world corpus through `quillmere round`
// with two jobs: processed or refused with its own message, nothing hangs or
// crashes, refused files unchanged, no office process or stray file left,
// and a rounded file differs from LibreOffice's own save only in rounded cells.
#include "host/HostFactory.h"
#include "rounding/NumericText.h"
#include "tests/host/OfficeFixtures.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCorpus = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";

// The corpus files tagged as hostile or malformed in its README ("poi/x.xls").
std::set<std::string> hostileFiles()
{
    std::ifstream readme(kCorpus / "README.md");
    std::set<std::string> hostile;
    for (std::string line; std::getline(readme, line);) {
        if (!line.starts_with("| `") || line.find("HOSTILE-OR-MALFORMED") == std::string::npos)
            continue;
        hostile.insert(line.substr(3, line.find('`', 3) - 3));
    }
    return hostile;
}

// Runs the program with its own cache folder; returns its wait status, or kills it past `limit`.
int runProgram(const std::vector<std::string>& arguments, const std::string& cache, const std::string& output,
               std::chrono::minutes limit)
{
    std::vector<std::string> environment{"XDG_CACHE_HOME=" + cache};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("XDG_CACHE_HOME="))
            environment.emplace_back(*variable);
    const std::string program = std::string(QUILLMERE_BINARY_DIR) + "/bin/quillmere";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        throw std::runtime_error("cannot start " + program);
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the run took longer than " << limit.count() << " minutes";
            return status;
        }
        std::this_thread::sleep_for(200ms);
    }
    return status;
}

// One field of LibreOffice's export of cell contents: texts come quoted.
struct Field {
    std::string text;
    bool quoted = false;
};
using Table = std::vector<std::vector<Field>>;
using Contents = std::map<std::string, Table>; // file of a sheet -> rows -> fields

Table parseCsv(const std::string& csv)
{
    Table rows(1);
    Field field;
    const auto endField = [&] { rows.back().push_back(std::exchange(field, Field())); };
    for (std::size_t at = 0; at < csv.size(); ++at) {
        if (csv[at] == '"' && field.text.empty() && !field.quoted) {
            field.quoted = true;
            for (++at; at < csv.size() && !(csv[at] == '"' && (at + 1 == csv.size() || csv[at + 1] != '"')); ++at) {
                field.text.push_back(csv[at]);
                at += csv[at] == '"' ? 1 : 0;
            }
        } else if (csv[at] == ',') {
            endField();
        } else if (csv[at] == '\n') {
            endField();
            rows.emplace_back();
        } else {
            field.text.push_back(csv[at]);
        }
    }
    endField();
    return rows;
}

// The cell contents of every sheet of `workbook`, as LibreOffice exports them.
Contents contentsOf(const std::string& workbook, const fs::path& folder)
{
    fs::create_directories(folder);
    test::OfficeBackend().convert(test::TestOfficeSettings(), workbook, (folder / "book.csv").string());
    Contents contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = parseCsv(test::FileBytes(entry.path().string()));
    return contents;
}

Field fieldAt(const Table& table, std::size_t row, std::size_t column)
{
    return row < table.size() && column < table[row].size() ? table[row][column] : Field();
}

// What each cell of each sheet shows, by the name of the sheet's export file.
std::map<std::string, std::map<std::pair<std::size_t, std::size_t>, std::string>> shownTexts(host::AutoHost& host,
                                                                                             const std::string& path)
{
    std::map<std::string, std::map<std::pair<std::size_t, std::size_t>, std::string>> shown;
    auto application = host.createInstance();
    application->open(path);
    for (const auto& sheet : application->workbook(1)->worksheets()) {
        auto& cells = shown["book-" + sheet->name() + ".csv"];
        sheet->forEachCell(1, 1, 1048576, 16384, [&](std::int64_t row, std::int64_t column) {
            cells[{static_cast<std::size_t>(row - 1), static_cast<std::size_t>(column - 1)}]
                = sheet->cellText(row, column);
        });
    }
    application->quit();
    return shown;
}

// Against LibreOffice's own open-and-save of the original, a cell's content
// differs only where the rule rounds: the cell showed a number, and now holds
// a value (a number, or a numeric text in a cell formatted as Text), no formula.
void expectOnlyRoundedCellsDiffer(host::AutoHost& host, const std::string& original, const std::string& rounded,
                                  const fs::path& work, const std::string& name)
{
    const std::string reference = (work / ("reference" + fs::path(original).extension().string())).string();
    fs::create_directories(work);
    test::OfficeBackend().convert(test::TestOfficeSettings(), original, reference);
    const Contents saved = contentsOf(reference, work / "saved");
    const Contents ours = contentsOf(rounded, work / "ours");
    // What the walk saw: the original's shown texts.
    const std::string copy = (work / fs::path(original).filename()).string();
    fs::copy_file(original, copy);
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    const auto shown = shownTexts(host, copy);
    fs::remove_all(work);
    ASSERT_EQ(saved.size(), ours.size()) << name;
    // Sheets in the same order; a sheet LibreOffice names after the file is named alike in neither.
    for (auto it = saved.begin(), ourIt = ours.begin(); it != saved.end(); ++it, ++ourIt) {
        const auto& [sheet, rows] = *it;
        const Table& ourRows = ourIt->second;
        for (std::size_t r = 0; r < std::max(rows.size(), ourRows.size()); ++r) {
            const std::size_t columns
                = std::max(r < rows.size() ? rows[r].size() : 0, r < ourRows.size() ? ourRows[r].size() : 0);
            for (std::size_t c = 0; c < columns; ++c) {
                const Field before = fieldAt(rows, r, c), after = fieldAt(ourRows, r, c);
                if (before.text == after.text && before.quoted == after.quoted)
                    continue;
                std::string wasShown;
                if (const auto found = shown.find(sheet); found != shown.end() && found->second.count({r, c}))
                    wasShown = found->second.at({r, c});
                // A formula LibreOffice cannot compile, computed again after a rounded cell it reads
                // changed, is saved as the error it shows.
                const bool brokenFormula = after.text == wasShown && wasShown.starts_with("Err:");
                EXPECT_TRUE(
                    brokenFormula
                    || (IsNumeric(wasShown, numfmt::NumberLocale{}) && !(after.quoted && after.text.starts_with("="))))
                    << name << " " << sheet << " row " << r + 1 << " column " << c + 1 << ": LibreOffice saves "
                    << before.text << " (it showed " << wasShown << "), we " << after.text;
            }
        }
    }
}

TEST(LibreOfficeCorpus, EveryLegacyAndOpenDocumentWorkbookIsRoundedOrRefusedCleanly)
{
    if (!fs::exists(kCorpus))
        GTEST_SKIP() << "the shared corpus is missing";
    test::TemporaryFolder folder;
    const fs::path books = folder.path() / "books";
    fs::create_directory(books);
    std::map<std::string, std::string> originals; // copy's name -> corpus name
    for (const char* part : {"poi", "calamine"})
        for (const auto& entry : fs::directory_iterator(kCorpus / part)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (extension != ".xls" && extension != ".xlsb" && extension != ".ods")
                continue;
            const std::string name = std::string(part) + "_" + entry.path().filename().string();
            fs::copy_file(entry.path(), books / name);
            fs::permissions(books / name, fs::perms::owner_write, fs::perm_options::add); // the corpus is read-only
            originals[name] = std::string(part) + "/" + entry.path().filename().string();
        }
    ASSERT_GT(originals.size(), 450u);

    const std::string cache = folder.file("cache");
    const std::string output = folder.file("summary.json");
    const int status = runProgram(
        {"round", "--jobs", "2", "--time-limit", "30", "--json", "--digits", "3", "--ext", "*", books.string()}, cache,
        output, 25min);
    ASSERT_TRUE(WIFEXITED(status)) << "the run ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(test::OfficeProcessesMentioning(cache).empty() || [&] {
        std::this_thread::sleep_for(5s);
        return test::OfficeProcessesMentioning(cache).empty();
    }());
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(books))
        names.insert(entry.path().filename().string());
    std::set<std::string> expectedNames;
    for (const auto& [name, original] : originals)
        expectedNames.insert(name);
    EXPECT_EQ(names, expectedNames); // no lock file, no half-written copy

    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(test::FileBytes(output))).object();
    const QJsonArray files = summary.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(static_cast<std::size_t>(files.size()), originals.size());
    const std::set<std::string> hostile = hostileFiles();
    std::size_t peaceful = 0, processed = 0;
    std::map<std::string, int> failures; // of the files that are not hostile, by the start of the message
    std::vector<std::string> roundedOnes;
    for (const QJsonValue& value : files) {
        const QJsonObject file = value.toObject();
        const std::string path = file.value(QStringLiteral("path")).toString().toStdString();
        const std::string name = fs::path(path).filename().string();
        const bool failed = !file.value(QStringLiteral("error")).isNull();
        const bool isHostile = hostile.count(originals.at(name)) != 0;
        peaceful += isHostile ? 0 : 1;
        if (failed) {
            EXPECT_FALSE(file.value(QStringLiteral("error")).toString().isEmpty()) << name;
        }
        // A file that is not saved is as it was: also one whose walk failed part-way.
        if (!file.value(QStringLiteral("saved")).toBool()) {
            EXPECT_TRUE(test::FileBytes(path) == test::FileBytes((kCorpus / originals.at(name)).string()))
                << name << " was not saved but changed";
        }
        // Processed: rounded and saved whole, or left as it was because nothing in it changes.
        if (!failed && !isHostile) {
            ++processed;
            if (file.value(QStringLiteral("saved")).toBool() && file.value(QStringLiteral("cells_changed")).toInt() > 0)
                roundedOnes.push_back(name);
        } else if (failed && !isHostile) {
            std::string message = file.value(QStringLiteral("error")).toString().toStdString();
            if (const std::size_t at = message.find(name); at != std::string::npos)
                message.erase(0, at + name.size()); // the reason, without the file's own name
            ++failures[message.substr(0, 70)];
        }
    }
    std::cout << "corpus: " << processed << " of " << peaceful
              << " workbooks that are not hostile were rounded whole (or had nothing to round), " << files.size()
              << " in all\n";
    for (const auto& [message, count] : failures)
        std::cout << "  failed: " << count << "  " << message << "\n";
    EXPECT_GE(processed * 100, peaceful * 85);

    // A sample of the rounded ones against LibreOffice's own open-and-save.
    host::AutoHost host(test::OfficeHostOptions());
    for (std::size_t i = 0; i < roundedOnes.size(); i += std::max<std::size_t>(1, roundedOnes.size() / 40))
        expectOnlyRoundedCellsDiffer(host, (kCorpus / originals.at(roundedOnes[i])).string(),
                                     (books / roundedOnes[i]).string(), folder.path() / "compare", roundedOnes[i]);
}

} // namespace
} // namespace quill
