// The host name of a service address as the settings pages name it ("https://host:port/path" →
// "host"). Pure code.
#pragma once

#include <string>
#include <string_view>

std::string serviceHostName(std::string_view address);
