/*
 * Checks and reads numbers the user types, using a number locale that is either pinned through
 * PinUserNumberLocale or read once from Qt's system locale. IsNumeric and NumericValue pass the
 * text, with a QString first converted to UTF-8, to the sheets typed-number reader together with
 * UserNumberLocale.
 */
#include "processing/NumericText.h"

#include "sheets/TypedNumber.h"

#include <QByteArray>
#include <QLocale>

#include <stdexcept>
#include <string>

namespace quill {

namespace {

std::optional<sheets::NumberLocale>& pinnedLocale()
{
    // This stays empty until something is pinned; pinning nullopt goes back to the system locale.
    static std::optional<sheets::NumberLocale> pinned;
    return pinned;
}

const sheets::NumberLocale& systemLocaleOnce()
{
    // SystemNumberLocale runs on the first call only, so later changes to the system locale are
    // not seen.
    static const sheets::NumberLocale locale = SystemNumberLocale();
    return locale;
}

} // namespace

sheets::NumberLocale SystemNumberLocale()
{
    const QLocale system = QLocale::system();
    sheets::NumberLocale locale;
    const auto take = [](std::string& field, const QString& value) {
        // An empty Qt value leaves the NumberLocale default for that field in place.
        if (!value.isEmpty())
            field = value.toStdString();
    };
    take(locale.decimal, system.decimalPoint());
    take(locale.thousands, system.groupSeparator());
    take(locale.currency, system.currencySymbol(QLocale::CurrencySymbol));
    return locale;
}

const sheets::NumberLocale& UserNumberLocale()
{
    const auto& pinned = pinnedLocale();
    return pinned ? *pinned : systemLocaleOnce();
}

void PinUserNumberLocale(std::optional<sheets::NumberLocale> locale)
{
    pinnedLocale() = std::move(locale);
}

bool IsNumeric(std::string_view text)
{
    return sheets::isTypedNumber(text, UserNumberLocale());
}

bool IsNumeric(const QString& text)
{
    // The UTF-8 bytes stay alive in utf8 for as long as the view passed on is used.
    const QByteArray utf8 = text.toUtf8();
    return IsNumeric(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

double NumericValue(std::string_view text)
{
    const std::optional<double> value = sheets::parseTypedNumber(text, UserNumberLocale());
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
