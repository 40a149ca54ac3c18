#pragma once

#include <string_view>
#include <vector>

namespace xlsx {

// What the first records of a legacy binary workbook (BIFF) say: which
// version wrote it and whether it needs a password to open.
struct BiffHeader {
    int version = 0; // 2, 3, 4, 5 or 8; 0 when the bytes are no BIFF workbook
    bool encrypted = false; // a FILEPASS record follows the first BOF
    bool writePassword = false; // a FILESHARING record with a password to modify
    bool readOnlyRecommended = false; // a FILESHARING record that asks to open it read-only
    int activeSheet = 0; // the sheet shown when the workbook opens (WINDOW1), counted from 0
};

// `stream`: the start of a Workbook/Book stream, or of a file that is a bare
// BIFF 2-4 stream. The records before the first sheet entry are read.
BiffHeader ReadBiffHeader(std::string_view stream);

// A formula cell whose saved result is a truth value.
struct BiffBooleanFormula {
    int sheet = 0; // in the order of the workbook's sheet entries, from 0
    int row = 0; // from 0
    int column = 0; // from 0
    bool value = false;
};

// The formula cells of a BIFF8 Workbook stream whose saved results are truth
// values; `sheetCount` receives the number of sheet entries.
std::vector<BiffBooleanFormula> ReadBiffBooleanFormulas(std::string_view stream, int& sheetCount);

} // namespace xlsx
