#include "numfmt/internal/FormatNumerals.h"

#include "numfmt/internal/AsciiText.h"

#include <array>

namespace numfmt {

using Glyphs10 = std::array<std::string_view, 10>;
using Glyphs4 = std::array<std::string_view, 4>;
using Glyphs3 = std::array<std::string_view, 3>;

struct NumeralStyle {
    const Glyphs10* digits; // nullptr: the ten code points from `zero` on
    char32_t zero;
    const Glyphs3* small; // ten, hundred, thousand; nullptr: digits one by one only
    const Glyphs4* large; // 10^4, 10^8, 10^12, 10^16
    bool zeros; // a gap of zeros inside a number is written as one zero
    bool omitOne; // no one before ten or hundred (Japanese)
    bool countedDates; // months and days spelled with units too
};

namespace {

constexpr Glyphs10 kLower = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr Glyphs10 kLowerKo = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr Glyphs10 kUpperCn = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
constexpr Glyphs10 kUpperTw = {"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"};
constexpr Glyphs10 kUpperJa = {"零", "壱", "弐", "参", "四", "伍", "六", "七", "八", "九"};
constexpr Glyphs10 kUpperKo = {"零", "壹", "貳", "參", "四", "伍", "六", "七", "八", "九"};
constexpr Glyphs10 kFullWidth = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
constexpr Glyphs10 kHangul = {"영", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"};

constexpr Glyphs3 kSmallLower = {"十", "百", "千"};
constexpr Glyphs3 kSmallUpperZh = {"拾", "佰", "仟"};
constexpr Glyphs3 kSmallUpperJa = {"拾", "百", "阡"};
constexpr Glyphs3 kSmallUpperKo = {"拾", "佰", "阡"};
constexpr Glyphs3 kSmallHangul = {"십", "백", "천"};

constexpr Glyphs4 kLargeCn = {"万", "亿", "兆", "京"};
constexpr Glyphs4 kLargeTw = {"萬", "億", "兆", "京"};
constexpr Glyphs4 kLargeJa = {"万", "億", "兆", "京"};
constexpr Glyphs4 kLargeHangul = {"만", "억", "조", "경"};

constexpr NumeralStyle digitRun(char32_t zero) { return {nullptr, zero, nullptr, nullptr, false, false, false}; }

// The digits a locale tag's numeral byte asks for ([$-3000401]: 03), from 02 on.
const NumeralStyle kShapes[] = {
    digitRun(0x0660), // 02 Arabic-Indic
    digitRun(0x06F0), // 03 Extended Arabic-Indic (Persian)
    digitRun(0x0966), // 04 Devanagari
    digitRun(0x09E6), // 05 Bengali
    digitRun(0x0A66), // 06 Gurmukhi
    digitRun(0x0AE6), // 07 Gujarati
    digitRun(0x0B66), // 08 Oriya
    digitRun(0x0BE6), // 09 Tamil
    digitRun(0x0C66), // 0A Telugu
    digitRun(0x0CE6), // 0B Kannada
    digitRun(0x0D66), // 0C Malayalam
    digitRun(0x0E50), // 0D Thai
    digitRun(0x0ED0), // 0E Lao
    digitRun(0x0F20), // 0F Tibetan
    digitRun(0x1040), // 10 Myanmar
    digitRun(0), // 11 Ethiopic: no zero, no run of ten digits
    digitRun(0x17E0), // 12 Khmer
    digitRun(0x1810), // 13 Mongolian
};

enum class Script { None, Simplified, Traditional, Japanese, Korean };

// Spelled with units: 一万二千三百二十三.
const NumeralStyle kCnLower{&kLower, 0, &kSmallLower, &kLargeCn, true, false, true};
const NumeralStyle kTwLower{&kLower, 0, &kSmallLower, &kLargeTw, true, false, true};
const NumeralStyle kCnUpper{&kUpperCn, 0, &kSmallUpperZh, &kLargeCn, true, false, true};
const NumeralStyle kTwUpper{&kUpperTw, 0, &kSmallUpperZh, &kLargeTw, true, false, true};
const NumeralStyle kJaLower{&kLower, 0, &kSmallLower, &kLargeJa, false, true, true};
const NumeralStyle kJaUpper{&kUpperJa, 0, &kSmallUpperJa, &kLargeTw, false, true, true};
const NumeralStyle kKoLower{&kLowerKo, 0, &kSmallLower, &kLargeJa, false, false, true};
const NumeralStyle kKoUpper{&kUpperKo, 0, &kSmallUpperKo, &kLargeTw, true, false, true};
const NumeralStyle kKoFullWidth{&kFullWidth, 0, &kSmallHangul, &kLargeHangul, false, false, false};
const NumeralStyle kKoHangul{&kHangul, 0, &kSmallHangul, &kLargeHangul, false, false, false};
// Digits one by one.
const NumeralStyle kFullWidthDigits{&kFullWidth, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kLowerDigits{&kLower, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kKoLowerDigits{&kLowerKo, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kCnUpperDigits{&kUpperCn, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kTwUpperDigits{&kUpperTw, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kJaUpperDigits{&kUpperJa, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kKoUpperDigits{&kUpperKo, 0, nullptr, nullptr, false, false, false};
const NumeralStyle kHangulDigits{&kHangul, 0, nullptr, nullptr, false, false, false};

Script scriptOf(int languageId)
{
    const int primary = languageId & 0x3FF;
    const int sub = (languageId >> 10) & 0x3F;
    if (primary == 0x04) // Chinese: Taiwan, Hong Kong, Macao and zh-Hant write traditional characters
        return (sub == 1 || sub == 3 || sub == 5 || sub == 0x1F) ? Script::Traditional : Script::Simplified;
    if (primary == 0x11)
        return Script::Japanese;
    if (primary == 0x12)
        return Script::Korean;
    return Script::None;
}

// One style per script: simplified, traditional, Japanese, Korean.
using ByScript = std::array<const NumeralStyle*, 4>;

const NumeralStyle& forScript(Script s, const ByScript& styles)
{
    return *styles[s == Script::Simplified ? 0 : s == Script::Traditional ? 1 : s == Script::Japanese ? 2 : 3];
}

const NumeralStyle& lowerCounted(Script s) { return forScript(s, {&kCnLower, &kTwLower, &kJaLower, &kKoLower}); }

const NumeralStyle& upperCounted(Script s) { return forScript(s, {&kCnUpper, &kTwUpper, &kJaUpper, &kKoUpper}); }

const NumeralStyle& upperDigits(Script s)
{
    return forScript(s, {&kCnUpperDigits, &kTwUpperDigits, &kJaUpperDigits, &kKoUpperDigits});
}

const NumeralStyle* dbNumStyle(int n, Script s)
{
    switch (n) {
    case 1:
        return &lowerCounted(s);
    case 2:
        return &upperCounted(s);
    case 3:
        return s == Script::Korean ? &kKoFullWidth : &kFullWidthDigits;
    case 4:
        return s == Script::Korean ? &kKoHangul : nullptr;
    default:
        return nullptr;
    }
}

// The native-number codes of the other office suite: digits one by one (1-3),
// spelled (4-8, the short forms as the long ones), Korean Hangul (9-11) and
// spelled out (12, here the spelled digits).
const NumeralStyle* natNumStyle(int n, Script s)
{
    const bool korean = s == Script::Korean;
    switch (n) {
    case 1:
        return korean ? &kKoLowerDigits : &kLowerDigits;
    case 2:
        return &upperDigits(s);
    case 3:
        return &kFullWidthDigits;
    case 4:
    case 7:
        return &lowerCounted(s);
    case 5:
    case 8:
        return &upperCounted(s);
    case 6:
        return korean ? &kKoFullWidth : &kFullWidthDigits;
    case 9:
        return korean ? &kHangulDigits : nullptr;
    case 10:
    case 11:
        return korean ? &kKoHangul : nullptr;
    case 12:
        return korean ? &kKoHangul : &lowerCounted(s);
    default:
        return nullptr;
    }
}

void appendDigit(std::string& out, const NumeralStyle& style, int d)
{
    if (style.digits) {
        out += (*style.digits)[static_cast<std::size_t>(d)];
        return;
    }
    // every digit of these scripts lies in U+0800..U+FFFF but Arabic's, below it
    const char32_t c = style.zero + static_cast<char32_t>(d);
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// A whole number spelled in groups of four digits, each with its unit (万, 亿…).
void spellCounted(std::string& out, std::string_view digits, const NumeralStyle& style, bool date)
{
    const std::size_t n = digits.size();
    const std::size_t groups = (n + 3) / 4;
    bool written = false;
    bool gap = false; // zeros since the last digit written
    for (std::size_t g = groups; g-- > 0;) {
        bool any = false;
        for (std::size_t p = 4; p-- > 0;) {
            const std::size_t fromRight = g * 4 + p;
            const char d = fromRight < n ? digits[n - 1 - fromRight] : '0';
            if (d == '0') {
                gap = gap || written;
                continue;
            }
            if (gap && style.zeros)
                appendDigit(out, style, 0);
            gap = false;
            const bool silentOne = d == '1' && p > 0 && ((style.omitOne && p < 3) || (date && !written));
            if (!silentOne)
                appendDigit(out, style, d - '0');
            if (p > 0)
                out += (*style.small)[p - 1];
            written = true;
            any = true;
        }
        if (any && g > 0)
            out += (*style.large)[g - 1];
        // zeros closing a group are silent (十万一千); a group of zeros is a gap (一亿〇一)
        gap = !any && written;
    }
    if (!written)
        appendDigit(out, style, 0);
}

void appendDigits(std::string& out, std::string_view digits, const NumeralStyle& style)
{
    for (const char d : digits)
        appendDigit(out, style, d - '0');
}

} // namespace

const NumeralStyle* numeralStyleFor(int dbNum, int natNum, int languageId, int numeralShape)
{
    const Script script = scriptOf(languageId);
    if (script != Script::None && (dbNum > 0 || natNum > 0))
        return natNum > 0 ? natNumStyle(natNum, script) : dbNumStyle(dbNum, script);
    if (numeralShape >= 0x02 && numeralShape <= 0x13)
        return numeralShape == 0x11 ? nullptr : &kShapes[numeralShape - 0x02];
    if (numeralShape >= 0x1B && numeralShape <= 0x27) {
        // three forms (plain, financial, full width) for each of Japanese,
        // simplified and traditional Chinese, Korean; then Korean Hangul
        static constexpr int kLanguages[] = {0x0411, 0x0804, 0x0404, 0x0412};
        const int n = numeralShape - 0x1B;
        const Script shapeScript = scriptOf(kLanguages[n / 3 < 4 ? n / 3 : 3]);
        return natNumStyle(numeralShape == 0x27 ? 9 : n % 3 + 1, shapeScript);
    }
    return nullptr;
}

int languageIdForName(std::string_view name)
{
    static constexpr struct {
        std::string_view name;
        int id;
    } kNames[] = {{"zh-CN", 0x0804}, {"zh-SG", 0x1004}, {"zh-Hans", 0x0004}, {"zh", 0x0804},
                  {"zh-TW", 0x0404}, {"zh-HK", 0x0C04}, {"zh-MO", 0x1404},   {"zh-Hant", 0x7C04},
                  {"ja-JP", 0x0411}, {"ja", 0x0411},    {"ko-KR", 0x0412},   {"ko", 0x0412}};
    for (const auto& entry : kNames)
        if (entry.name.size() == name.size() && ascii::startsWithNoCase(name, entry.name))
            return entry.id;
    return 0;
}

void applyNumerals(std::string& out, std::size_t start, const NumeralStyle& style, NumeralForm form,
                   std::string_view thousands)
{
    if (start >= out.size())
        return;
    const std::string text = out.substr(start);
    out.resize(start);
    bool counted = style.small && (form == NumeralForm::Counted || (form == NumeralForm::Date && style.countedDates));
    std::string run;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!ascii::isDigit(text[i])) {
            out += text[i++];
            continue;
        }
        run.clear();
        while (i < text.size()) {
            if (ascii::isDigit(text[i])) {
                run += text[i++];
            } else if (counted && !thousands.empty() && text.compare(i, thousands.size(), thousands) == 0
                       && i + thousands.size() < text.size() && ascii::isDigit(text[i + thousands.size()])) {
                i += thousands.size(); // grouping has no place among units
            } else {
                break;
            }
        }
        const std::size_t lead = run.find_first_not_of('0');
        const std::string_view number
            = lead == std::string::npos ? std::string_view("0") : std::string_view(run).substr(lead);
        // past 10^20 the units run out: digits one by one
        if (counted && number.size() <= 20)
            spellCounted(out, number, style, form == NumeralForm::Date);
        else
            appendDigits(out, run, style);
        counted = false;
    }
}

} // namespace numfmt
