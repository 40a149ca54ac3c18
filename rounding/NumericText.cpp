#include "rounding/NumericText.h"

#include "numfmt/TypedNumber.h"

#include <QByteArray>
#include <QLocale>

#include <stdexcept>
#include <string>

namespace quill {

namespace {

std::optional<numfmt::NumberLocale>& pinnedLocale()
{
    static std::optional<numfmt::NumberLocale> pinned;
    return pinned;
}

const numfmt::NumberLocale& systemLocaleOnce()
{
    static const numfmt::NumberLocale locale = SystemNumberLocale();
    return locale;
}

} // namespace

numfmt::NumberLocale SystemNumberLocale()
{
    const QLocale system = QLocale::system();
    numfmt::NumberLocale locale;
    const auto take = [](std::string& field, const QString& value) {
        if (!value.isEmpty())
            field = value.toStdString();
    };
    take(locale.decimal, system.decimalPoint());
    take(locale.thousands, system.groupSeparator());
    take(locale.currency, system.currencySymbol(QLocale::CurrencySymbol));
    return locale;
}

const numfmt::NumberLocale& UserNumberLocale()
{
    const auto& pinned = pinnedLocale();
    return pinned ? *pinned : systemLocaleOnce();
}

void PinUserNumberLocale(std::optional<numfmt::NumberLocale> locale) { pinnedLocale() = std::move(locale); }

bool IsNumeric(std::string_view text) { return numfmt::isTypedNumber(text, UserNumberLocale()); }

bool IsNumeric(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return IsNumeric(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

double NumericValue(std::string_view text)
{
    const std::optional<double> value = numfmt::parseTypedNumber(text, UserNumberLocale());
    if (!value)
        throw std::invalid_argument("\"" + std::string(text) + "\" is not a number.");
    return *value;
}

double NumericValue(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return NumericValue(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace quill
