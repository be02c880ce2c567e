// The client's error texts and the one mapping from libcurl's result codes onto them.
//
// Mapping (the suffix " (curl-Fehler N)" names libcurl's code N):
//   URL not absolute http/https or not splittable      "Ungültige URL" (no suffix)
//   no transfer handle could be made                   "Keine Internetverbindung (curl-Fehler N)"
//   host name could not be resolved                    "Server nicht erreichbar (curl-Fehler N)"
//   a request option was refused by the library        "Anfrage fehlgeschlagen (curl-Fehler N)"
//   any other failure before the final head arrived   "Verbindung fehlgeschlagen (curl-Fehler N)"
//     (refused or timed-out connect, TLS and certificate errors, send errors, no answer in
//      time, too many redirects, a redirect to another scheme)
//   any failure after the final head arrived           "Verbindung abgebrochen (curl-Fehler N)"
//     (receive time-out, reset, truncated body)
//   cancelled, or stopped by a callback                the empty text
#pragma once

#include <string>

namespace http {

enum class FailureStage {
    Setup,       // making the transfer handle
    Options,     // setting up the request
    BeforeHead,  // connecting, sending, waiting for the final head
    AfterHead,   // reading the body
};

inline constexpr const char* kInvalidUrl = "Ungültige URL";
inline constexpr const char* kTooLarge = "Antwort zu groß";

// The error text for a failed libcurl call with result `curlCode` at `stage`.
std::string failureText(FailureStage stage, int curlCode);

}  // namespace http
