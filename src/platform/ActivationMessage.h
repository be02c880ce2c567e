// What a later start tells the running instance over the activation socket: come to the front,
// and optionally the files and folders it was given. Pure encoding and bounded decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kActivateLine = "activate\n";
inline constexpr std::string_view kPathsLine = "paths\n";
inline constexpr size_t kMaxHandedPaths = 4096;
inline constexpr size_t kMaxHandedBytes = size_t(1) << 20;  // the body of a path message

// "activate\n" without paths. With paths: "paths\n", the body's length (4 bytes, little endian),
// then the body: the path count (4 bytes) and each path as its length (4 bytes) and its bytes.
std::string encodeActivation(const std::vector<std::string>& paths);

struct ActivationDecode {
    enum class State {
        NeedMore,  // a prefix of a valid message: read on
        Activate,  // "activate"
        Paths,     // a complete path message; `paths` holds them
        Refused,   // malformed or over the bounds; `error` says why and nothing is taken
    };
    State state = State::NeedMore;
    std::vector<std::string> paths;
    std::string error;    // German, for the log
    size_t consumed = 0;  // bytes of the message (0 while more is needed)
};

// Decodes the bytes a client has sent so far. Refuses as soon as the prefix shows that the
// message breaks a bound, so a reader never has to hold more than the bounded message.
ActivationDecode decodeActivation(std::string_view bytes);
