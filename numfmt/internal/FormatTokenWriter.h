#pragma once

// The last step of showing a number: each token of the section written out
// with the fields the earlier steps computed (FormatFields).

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/FormatFields.h"
#include "numfmt/internal/FormatSection.h"

#include <string>

namespace numfmt {

class FormatTokenWriter {
public:
    FormatTokenWriter(std::string& out, const FormatSection& section, const FormatFields& fields,
                      const NumberLocale& locale);

    // `value` as shown; `negativeSign`: one "-" before the first elapsed field.
    void write(double value, bool negativeSign);

private:
    void writeToken(const FormatToken& token, double value);
    void writeLiteral(const FormatToken& token);
    void writeMinus(const FormatToken& token, double value);
    void writeDivide();
    void writeInteger(const FormatToken& token, double value);
    void writeSingleInteger(double value);
    void writeDecimals(const FormatToken& token);
    void writeDenominator(const FormatToken& token);
    void writeDateField(const FormatToken& token);
    void writeSubSecond(const FormatToken& token);
    void writeElapsed(const FormatToken& token, double value);
    void writeNumerals(const FormatToken& token, std::size_t start, const NumeralStyle& style);
    // Writes digits into one run of placeholders; returns the placeholders filled.
    int writeRun(const std::string& digits, const std::string& pattern, const std::string& run, int offset);

    std::string& m_out;
    const FormatSection& m_section;
    const FormatFields& m_fields;
    const NumberLocale& m_locale;
    int m_intDone = 0; // digits written so far into each kind of run
    int m_expDone = 0;
    int m_numDone = 0;
    int m_decDone = 0;
    int m_denDone = 0;
    bool m_denominatorFixed = false;
    bool m_elapsedSign = false;
};

} // namespace numfmt
