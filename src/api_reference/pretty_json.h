// Indented JSON text for the committed files of the reference, so that a change shows in a diff
// as the lines it touches.
#pragma once

#include <string>

#include "json/value.h"

namespace mendavor::api_reference {

// `value` with two spaces of indent per level, one member or element per line, empty arrays
// and objects as [] and {}, and a closing newline.
std::string pretty_json(const json::Value& value);

}  // namespace mendavor::api_reference
