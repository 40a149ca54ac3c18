#pragma once

// Small helpers between our UTF-8 strings and UNO, and the one local UNO
// runtime of the program (its types and the bridge to the office processes).

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <string>
#include <string_view>
#include <vector>

namespace quill::host::uno {

namespace css = com::sun::star;

rtl::OUString ToUno(std::string_view utf8);
std::string ToUtf8(const rtl::OUString& text);
// A file URL for a path, made absolute first.
rtl::OUString FileUrl(const std::string& path);

css::beans::PropertyValue Property(const char* name, const css::uno::Any& value);
css::uno::Sequence<css::beans::PropertyValue> Properties(const std::vector<css::beans::PropertyValue>& list);

// The local component context, made once from the office's own type and
// service libraries under `programFolder`; throws HostError when it cannot be.
css::uno::Reference<css::uno::XComponentContext> LocalContext(const std::string& programFolder);

} // namespace quill::host::uno
