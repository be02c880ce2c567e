// Percent-encoding of query values, shared by every client that builds a request address.
#pragma once

#include <string>
#include <string_view>

// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as '%' and two upper-case hex digits.
std::string percentEncode(std::string_view text);
