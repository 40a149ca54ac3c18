#include "tests/xlsx/LibreOfficeExport.h"

#include "tests/xlsx/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace fixtures {

namespace fs = std::filesystem;

namespace {

// Field separator, text delimiter, UTF-8, first line, no column types, en-US
// (1033), quote only where needed, -, contents as shown, results not
// formulas, -, every sheet to a file of its own.
constexpr const char* kFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1";

// Files per LibreOffice start: one start costs seconds, a batch that hangs costs its time-out.
constexpr std::size_t kBatch = 80;

std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The links of one batch are named by their index, so that two workbooks of
// the same name never write the same CSV file.
std::string linkName(std::size_t index, const std::string& workbook)
{
    return std::to_string(index) + fs::path(workbook).extension().string();
}

// Runs one LibreOffice over the given indexes; false when it ran out of time.
bool convert(const std::vector<std::string>& workbooks, const std::vector<std::size_t>& indexes,
             const std::string& workDir, int seconds, ShownExport& out)
{
    const std::string in = workDir + "/in";
    const std::string csv = workDir + "/csv";
    fs::create_directories(in);
    fs::create_directories(csv);
    std::string command = "timeout -k 10 " + std::to_string(seconds) + " " + sofficePath()
        + " -env:UserInstallation=file://" + workDir + "/profile --headless --convert-to " + quoted(kFilter)
        + " --outdir " + quoted(csv);
    for (const std::size_t i : indexes) {
        const std::string link = in + "/" + linkName(i, workbooks[i]);
        std::error_code ignored;
        fs::remove(link, ignored);
        fs::create_symlink(fs::absolute(workbooks[i]), link);
        command += " " + quoted(link);
    }
    const std::string log = workDir + "/convert.log";
    command += " >" + quoted(log) + " 2>&1";
    const int status = std::system(command.c_str());
    // "Writing sheet <name> -> <csv>/<index>-<name>.csv"
    std::ifstream lines(log);
    const std::string marker = "Writing sheet ";
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.rfind(" -> ");
        if (line.rfind(marker, 0) != 0 || arrow == std::string::npos)
            continue;
        const std::string sheet = line.substr(marker.size(), arrow - marker.size());
        const std::string file = line.substr(arrow + 4);
        const std::string stem = fs::path(file).filename().string();
        const auto dash = stem.find('-');
        if (dash == std::string::npos)
            continue;
        const std::size_t index = std::stoul(stem.substr(0, dash));
        if (index < out.sheets.size())
            out.sheets[index][sheet] = file;
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 124);
}

} // namespace

CsvRows parseCsv(const std::string& text)
{
    CsvRows rows;
    std::vector<std::string> row;
    std::string field;
    bool inQuotes = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

CsvRows readCsvFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return parseCsv(text.str());
}

ShownExport exportShownText(const std::vector<std::string>& workbooks, const std::string& workDir)
{
    ShownExport out;
    out.sheets.resize(workbooks.size());
    for (std::size_t start = 0; start < workbooks.size(); start += kBatch) {
        std::vector<std::size_t> batch;
        for (std::size_t i = start; i < workbooks.size() && i < start + kBatch; ++i)
            batch.push_back(i);
        if (convert(workbooks, batch, workDir, 900, out))
            continue;
        // A workbook that hangs LibreOffice: find it by converting the batch's files one by one.
        for (const std::size_t i : batch)
            if (out.sheets[i].empty() && !convert(workbooks, {i}, workDir, 120, out))
                out.timedOut.push_back(workbooks[i]);
    }
    return out;
}

} // namespace fixtures
