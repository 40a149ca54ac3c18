/*
 * Checks that saving a workbook rewrites only the parts a change touches, copies every other part
 * as stored and in its stored order, keeps the file's permissions, and leaves the original file
 * byte for byte as it was when any step of the save fails. Helpers read a package back as raw
 * entries (part name and stored bytes), and build a one-sheet package that carries a calculation
 * chain. Faults are armed one at a time through two hooks: the engine's save-fault hook, called
 * with each package step's name, and userfile's step hook, which returns an errno for a file step.
 * A first save with a recording hook lists the package steps, and each fault test then repeats the
 * same edit and save once per step.
 */
#include "tests/xlsx/Fixtures.h"
#include "userfile/StepHook.h"
#include "xlsx/Workbook.h"
#include "xlsx/internal/WorkbookImpl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

using xlsx::Workbook;
using xlsx::WorkbookError;

namespace {

// Reads the whole file in binary mode, so comparing it with an earlier read shows any change to a
// single byte.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keyed by part name for lookups; the map drops the package order, which partNames keeps, and on a
// repeated name emplace keeps the first entry.
std::map<std::string, std::string> rawParts(const std::string& path)
{
    std::map<std::string, std::string> parts;
    for (auto& [name, raw] : fixtures::rawEntries(path))
        parts.emplace(name, std::move(raw));
    return parts;
}

// Names in package order, so a save's reordering or dropping of parts can be compared against the
// order before it.
std::vector<std::string> partNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fixtures::rawEntries(path))
        names.push_back(entry.first);
    return names;
}

// A one-sheet package, its parts stored, with a value (A1), a formula (B1)
// and its calculation chain, and a part the engine never reads.
std::string writeChainedWorkbook(const std::string& path, const std::string& calcPr = "<calcPr calcId=\"191029\"/>")
{
    // The second and third arguments link the chain to the workbook through a relationship and a
    // content-type override, so a save that drops the chain also has to rewrite those two parts.
    auto parts = fixtures::minimalParts(
        fixtures::sheetXml("<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\"><f>A1*2</f><v>3</v></c></row>"),
        "<Relationship Id=\"rId9\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
        "Target=\"calcChain.xml\"/>",
        "<Override PartName=\"/xl/calcChain.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
    const std::string plainCalcPr = "<calcPr calcId=\"191029\"/>";
    auto& workbook = parts[2].second;
    // Swaps the default calcPr for the caller's; if the third part does not hold the default text,
    // find gives npos and std::string::replace throws std::out_of_range.
    workbook.replace(workbook.find(plainCalcPr), plainCalcPr.size(), calcPr);
    // The chain lists B1 on sheet 1, the formula cell, so replacing that formula is what makes the
    // chain obsolete.
    parts.emplace_back("xl/calcChain.xml",
                       "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<c r=\"B1\" i=\"1\"/></calcChain>");
    // Never read by the engine, so every case expects it to come through the save unchanged.
    parts.emplace_back("docProps/custom.xml", "<Properties/>");
    fixtures::writePackage(path, parts, true);
    return path;
}

// A fault injected at one step of a save: a step of writing the package (by its name in the
// engine's hook) or of replacing the file (userfile's hook).
struct SaveFault {
    std::string packageStep;
    // Only one of the two is set: allFaults fills packageStep for engine steps and fileStep for
    // userfile steps.
    std::optional<userfile::Step> fileStep;

    // A file step takes precedence, because a file fault leaves packageStep empty.
    std::string name() const { return fileStep ? std::string(userfile::stepName(*fileStep)) : packageStep; }
};

// The steps of replacing the file that can fail the save (the folder's sync after the
// rename cannot: the file is replaced by then).
const userfile::Step kFileSteps[] = {userfile::Step::CreateUnnamed, userfile::Step::Owner, userfile::Step::Attributes,
                                     userfile::Step::Mode,          userfile::Step::Sync,  userfile::Step::Check,
                                     userfile::Step::Keep,          userfile::Step::Name,  userfile::Step::Rename};

// Every fault of a save: each package step the engine reports, then each file step.
std::vector<SaveFault> allFaults(const std::vector<std::string>& packageSteps)
{
    std::vector<SaveFault> faults;
    for (const auto& step : packageSteps)
        faults.push_back({step, std::nullopt});
    // The nine file steps are added after the engine's steps, so each fault loop covers both
    // layers.
    for (const auto step : kFileSteps)
        faults.push_back({{}, step});
    return faults;
}

// Arms a fault for its lifetime.
class FaultGuard {
public:
    explicit FaultGuard(const SaveFault& fault)
    {
        if (fault.fileStep) {
            // Returns EIO only at the chosen step and 0 everywhere else, so the earlier steps
            // succeed and the save fails exactly there.
            userfile::setStepHook([step = *fault.fileStep](userfile::Step now) { return now == step ? EIO : 0; });
        } else {
            // Throws a std::runtime_error at the named step; the tests expect the save to report
            // it as a WorkbookError.
            xlsx::setSaveFaultHook([step = fault.packageStep](std::string_view now) {
                if (now == step)
                    throw std::runtime_error("injected fault");
            });
        }
    }
    ~FaultGuard()
    {
        // Both hooks are cleared whichever one was armed, so the next save in a loop runs with no
        // fault.
        userfile::setStepHook({});
        xlsx::setSaveFaultHook(nullptr);
    }
    // Without this, a copy's destructor could clear the hooks while the original guard still
    // expects a fault to be armed.
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;
};

} // namespace

TEST(WorkbookSave, UntouchedPartsAreCopiedRawAndOnlyChangedCellsDiffer)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    const auto before = fixtures::rawEntries(path);
    const std::string sheetBefore = fixtures::partText(path, "xl/worksheets/sheet1.xml");
    {
        auto book = Workbook::open(path);
        // Row 2, column 1 is A2, the cell the expected sheet text replaces below.
        book->worksheet(0).setCellValue(2, 1, "1230");
        book->save();
    }
    const auto after = fixtures::rawEntries(path);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].first, after[i].first); // same order
        // Only these two parts may change; every other entry must keep its name, its position and
        // its stored bytes.
        if (before[i].first == "xl/worksheets/sheet1.xml" || before[i].first == "xl/workbook.xml")
            continue;
        EXPECT_EQ(before[i].second, after[i].second) << before[i].first << " was not copied byte for byte";
    }
    std::string expected = sheetBefore;
    const std::string oldCell = "<c r=\"A2\"><v>1234.5678</v></c>";
    ASSERT_NE(expected.find(oldCell), std::string::npos);
    // Expected sheet text: the old part with only A2's value changed from 1234.5678 to 1230, so
    // any other difference in the rewritten sheet fails.
    expected.replace(expected.find(oldCell), oldCell.size(), "<c r=\"A2\"><v>1230</v></c>");
    EXPECT_EQ(fixtures::partText(path, "xl/worksheets/sheet1.xml"), expected);
}

TEST(WorkbookSave, KeepsPermissionsAndSavesTwice)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 3, 3);
    ::chmod(path.c_str(), 0640);
    auto book = Workbook::open(path);
    book->worksheet(0).setCellValue(1, 1, "1");
    book->save();
    book->worksheet(0).setCellValue(1, 2, "2");
    // A second save on the same open book must also keep the mode and the first edit.
    book->save();
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 07777 compares the permission, setuid, setgid and sticky bits, and ignores the
    // file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    auto reopened = Workbook::open(path);
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 1), "1");
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 2), "2");
    // A cell that was never edited keeps the value the grid fixture wrote.
    EXPECT_EQ(reopened->worksheet(0).cellText(1, 3), "1003.123456");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WorkbookSave, AFailureAtAnyStepLeavesTheOriginalExactlyAsItWas)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    const std::string original = fileBytes(path);
    std::vector<std::string> steps;
    {
        // Which steps there are.
        fixtures::TempDir other;
        // The steps are recorded on a copy in another folder, so the original file and its folder
        // stay as they were for the fault runs.
        const std::string copy = other.file("copy.xlsx");
        std::filesystem::copy_file(path, copy);
        auto book = Workbook::open(copy);
        book->worksheet(0).setCellValue(1, 1, "2");
        xlsx::setSaveFaultHook([&](std::string_view step) { steps.emplace_back(step); });
        book->save();
        xlsx::setSaveFaultHook(nullptr);
    }
    // A plausibility check that the hook really reported the package steps before the loop relies
    // on them.
    ASSERT_GT(steps.size(), 5u);
    for (const auto& fault : allFaults(steps)) {
        const std::string failing = fault.name();
        // A fresh book for each fault, so a failed save cannot affect the next run.
        auto book = Workbook::open(path);
        book->worksheet(0).setCellValue(1, 1, "2");
        try {
            // Declared inside try, the guard is destroyed during unwinding before the catch runs,
            // so the hooks are already clear when the checks execute.
            const FaultGuard guard(fault);
            book->save();
            ADD_FAILURE() << "the save went through despite a fault at " << failing;
        } catch (const WorkbookError& error) {
            // The message must begin with "Cannot save <path>: "; find returning 0 means it starts
            // at the first character.
            EXPECT_EQ(std::string(error.what()).find("Cannot save " + path + ": "), 0u) << error.what();
        }
        EXPECT_EQ(fileBytes(path), original) << "fault at " << failing;
        // Only the workbook is left in the folder, so no temporary file survives the failure.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "fault at " << failing;
        // The edit survives the failed save and a later save writes it.
        EXPECT_TRUE(book->isModified());
    }
}

TEST(WorkbookSave, AReadOnlyFolderFailsCleanly)
{
    // Root ignores the folder's missing write permission, so the save would succeed and the test
    // would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 2, 2);
    const std::string original = fileBytes(path);
    auto book = Workbook::open(path);
    // The edit is made before the folder is locked, so the save has something to write.
    book->worksheet(0).setCellValue(1, 1, "5");
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_THROW(book->save(), WorkbookError);
    ::chmod(dir.path().c_str(), 0755);
    // Checked after write permission is restored; the failed save must not have altered the file.
    EXPECT_EQ(fileBytes(path), original);
}

TEST(WorkbookSave, LibreOfficeOpensTheSavedFileWithTheNewValues)
{
    if (fixtures::sofficePath().empty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/test installs it)";
    fixtures::TempDir dir;
    const std::string path = fixtures::writeBasicWorkbook(dir.file("basic.xlsx"));
    {
        auto book = Workbook::open(path);
        auto& data = book->worksheet(0);
        data.setCellValue(1, 3, "6.3");
        data.setCellValue(2, 1, "1230");
        // The ampersand and angle brackets must come out escaped in the sheet XML, otherwise
        // LibreOffice cannot read the file.
        data.setCellValue(1, 2, "text & <more>");
        // B10 extends the data to row 10, which is why at least 10 CSV lines are required.
        data.setCellValue(10, 2, "99");
        book->save();
    }
    const std::string csv = fixtures::convertToCsv(path, dir.path());
    ASSERT_FALSE(csv.empty()) << "LibreOffice could not read the saved file";
    std::istringstream lines(csv);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    ASSERT_GE(rows.size(), 10u) << csv;
    // The CSV holds the stored values.
    EXPECT_EQ(rows[0].substr(0, 26), "3.14159,text & <more>,6.3,") << csv;
    // A2 now reads 1230, and B2 keeps its fixture text "00123" with the leading zeros intact.
    EXPECT_EQ(rows[1].substr(0, 11), "1230,00123,") << csv;
    // Row 10 holds only B10; every other field in that row is empty.
    EXPECT_EQ(rows[9], ",99,,,,") << csv;
}

TEST(WorkbookSave, EachKindOfChangeRewritesItsPartsAndCopiesEveryOtherAsStored)
{
    const std::string sheet = "xl/worksheets/sheet1.xml";
    const std::string workbook = "xl/workbook.xml";
    const std::string rels = "xl/_rels/workbook.xml.rels";
    const std::string types = "[Content_Types].xml";
    const std::string chain = "xl/calcChain.xml";
    // rewritten parts must differ from their stored bytes, dropped parts must be gone, and every
    // other part must be identical to before.
    struct Case {
        const char* what;
        std::string calcPr;
        std::function<void(Workbook&)> change;
        std::set<std::string> rewritten;
        std::set<std::string> dropped;
    };
    // A value needs a rewritten sheet and workbook part. Replacing the B1 formula also drops the
    // chain and rewrites the rels and content types. If fullCalcOnLoad is already set, the
    // workbook part is left as stored.
    const Case cases[] = {
        {"nothing", "<calcPr calcId=\"191029\"/>", [](Workbook&) {}, {}, {}},
        {"a value",
         "<calcPr calcId=\"191029\"/>",
         [](Workbook& b) { b.worksheet(0).setCellValue(1, 1, "2"); },
         {sheet, workbook},
         {}},
        {"a formula",
         "<calcPr calcId=\"191029\"/>",
         [](Workbook& b) { b.worksheet(0).setCellValue(1, 2, "2"); },
         {sheet, workbook, rels, types},
         {chain}},
        {"a value, recalculation already asked for",
         "<calcPr calcId=\"1\" fullCalcOnLoad=\"1\"/>",
         [](Workbook& b) { b.worksheet(0).setCellValue(5, 5, "2"); },
         {sheet},
         {}},
    };
    for (const auto& c : cases) {
        fixtures::TempDir dir;
        // Each case gets its own folder and a fresh package built with that case's calcPr.
        const std::string path = writeChainedWorkbook(dir.file("book.xlsx"), c.calcPr);
        const auto before = rawParts(path);
        const auto order = partNames(path);
        {
            auto book = Workbook::open(path);
            c.change(*book);
            book->save();
        }
        const auto after = rawParts(path);
        // The expected order is the stored order with only the dropped parts removed.
        std::vector<std::string> expectedOrder;
        for (const auto& name : order)
            if (!c.dropped.count(name))
                expectedOrder.push_back(name);
        EXPECT_EQ(partNames(path), expectedOrder) << c.what;
        for (const auto& [name, raw] : before) {
            if (c.dropped.count(name))
                continue;
            ASSERT_TRUE(after.count(name)) << c.what << ": " << name << " is gone";
            if (c.rewritten.count(name))
                EXPECT_NE(after.at(name), raw) << c.what << ": " << name << " was not rewritten";
            else
                EXPECT_EQ(after.at(name), raw) << c.what << ": " << name << " was not copied as stored";
        }
    }
}

TEST(WorkbookSave, AfterASaveFailedAtAnyStepTheNextSaveWritesEveryChange)
{
    fixtures::TempDir dir;
    const std::string original = writeChainedWorkbook(dir.file("original.xlsx"));
    const auto edit = [](Workbook& book) {
        auto& sheet = book.worksheet(0);
        sheet.setCellValue(1, 1, "4.25");
        sheet.setCellValue(1, 2, "9"); // replaces the formula: the chain goes
        sheet.setCellValue(5, 3, "new");
    };

    std::vector<std::string> steps;
    {
        const std::string path = dir.file("steps.xlsx");
        std::filesystem::copy_file(original, path);
        auto book = Workbook::open(path);
        edit(*book);
        xlsx::setSaveFaultHook([&](std::string_view step) { steps.emplace_back(step); });
        book->save();
        xlsx::setSaveFaultHook(nullptr);
    }
    // The engine reports one step for each part of the original package, the chain included, in
    // package order, and then "close".
    std::vector<std::string> expected = partNames(original);
    expected.emplace_back("close");
    ASSERT_EQ(steps, expected);

    for (const auto& fault : allFaults(steps)) {
        const std::string failing = fault.name();
        const std::string path = dir.file("book.xlsx");
        // A fresh copy of the original for each fault, so the retry always starts from the same
        // bytes.
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        auto book = Workbook::open(path);
        edit(*book);
        {
            const FaultGuard guard(fault);
            // The guard's scope ends here, so the retry below runs with no hook armed.
            EXPECT_THROW(book->save(), WorkbookError) << failing;
        }
        // The retry must write every edit, even those whose parts were half written when the first
        // save failed.
        book->save();
        // Closes the book before the file is reopened and checked.
        book.reset();

        auto reopened = Workbook::open(path);
        const auto& sheet = reopened->worksheet(0);
        EXPECT_EQ(sheet.cellText(1, 1), "4.25") << failing;
        EXPECT_EQ(sheet.cellText(1, 2), "9") << failing;
        EXPECT_EQ(sheet.cellText(5, 3), "new") << failing;
        // The chain part reads back as empty text, and the rels below no longer point to it.
        EXPECT_EQ(fixtures::partText(path, "xl/calcChain.xml"), "") << failing;
        EXPECT_EQ(fixtures::partText(path, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos)
            << failing;
        // With the chain dropped, the workbook must ask for a full recalculation on load.
        EXPECT_NE(fixtures::partText(path, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos)
            << failing;
    }
}

TEST(WorkbookSave, SheetsAreReadAgainFromTheSavedFileAndEditedFurther)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("grid.xlsx"), 3, 3);
    auto book = Workbook::open(path);
    auto& sheet = book->worksheet(0);
    // Read before the save, to compare against what the sheet reads back from the new file.
    const std::string untouched = sheet.cellText(3, 3);
    sheet.setCellValue(1, 1, "1");
    book->save();
    // Released by the save, the sheet comes back from the new file.
    EXPECT_EQ(sheet.cellText(1, 1), "1");
    // A cell that was never edited must come back unchanged from the new file.
    EXPECT_EQ(sheet.cellText(3, 3), untouched);
    // Edits after a save must also reach the next save.
    sheet.setCellValue(2, 2, "2");
    book->save();
    book.reset();
    auto again = Workbook::open(path);
    EXPECT_EQ(again->worksheet(0).cellText(1, 1), "1");
    EXPECT_EQ(again->worksheet(0).cellText(2, 2), "2");
    EXPECT_EQ(again->worksheet(0).cellText(3, 3), untouched);
}
