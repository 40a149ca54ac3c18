/*
 * Reads the system's number separators through Qt into a numfmt::NumberLocale, and wraps numfmt's
 * typed-number reading as a yes-or-no test and as a conversion that throws.
 */
#include "rounding/NumericText.h"

#include "numfmt/TypedNumber.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace quill {

numfmt::NumberLocale SystemNumberLocale()
{
    const QLocale system = QLocale::system();
    numfmt::NumberLocale locale;
    // An empty Qt value leaves the field as NumberLocale built it, so a separator the system omits
    // never becomes empty.
    const auto take = [](std::string& field, const QString& value) {
        if (!value.isEmpty())
            field = value.toStdString();
    };
    take(locale.decimal, system.decimalPoint());
    take(locale.thousands, system.groupSeparator());
    take(locale.currency, system.currencySymbol(QLocale::CurrencySymbol));
    return locale;
}

bool IsNumeric(std::string_view text, const numfmt::NumberLocale& locale)
{
    return numfmt::isTypedNumber(text, locale);
}

double NumericValue(std::string_view text, const numfmt::NumberLocale& locale)
{
    const std::optional<double> value = numfmt::parseTypedNumber(text, locale);
    // Quoting the text lets the caller's error name the exact input that failed.
    if (!value)
        throw std::invalid_argument("\"" + std::string(text) + "\" is not a number.");
    return *value;
}

} // namespace quill
