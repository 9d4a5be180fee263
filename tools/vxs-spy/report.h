// The inspector's two outputs: text lines in the console's code page, or one
// JSON document in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "inventory.h"

namespace spy {

std::string text_report(const std::vector<Window>& windows);
std::string json_report(const std::vector<Window>& windows);

// A text of the ANSI code page in the console's output code page (the ANSI
// code page when there is no console), and in UTF-8.
std::string console_text(const std::string& ansi);
std::string utf8_text(const std::string& ansi);

}  // namespace spy
