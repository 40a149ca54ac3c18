// Any byte string: the typed-number reader must neither crash nor misbehave,
// and must agree with itself across locales that share no separator.
#include "numfmt/TypedNumber.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const numfmt::NumberLocale english;
    static const numfmt::NumberLocale german{",", ".", "\xE2\x82\xAC"};
    static const numfmt::NumberLocale french{",", "\xE2\x80\xAF", "\xE2\x82\xAC"};
    for (const auto* locale : {&english, &german, &french}) {
        const auto value = numfmt::parseTypedNumber(text, *locale);
        if (value && (!std::isfinite(*value) || std::abs(*value) >= 1e308))
            std::abort();
        if (value.has_value() != numfmt::isTypedNumber(text, *locale))
            std::abort();
    }
    return 0;
}
