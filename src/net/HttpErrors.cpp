// Error texts of the HTTP client, formed from the stage that failed and libcurl's result code.
#include "net/HttpErrors.h"

#include <curl/curl.h>

#include "platform/Format.h"

namespace http {

std::string failureText(FailureStage stage, int curlCode) {
    const char* message = "Verbindung fehlgeschlagen";
    switch (stage) {
        case FailureStage::Setup:
            message = "Keine Internetverbindung";
            break;
        case FailureStage::Options:
            message = "Anfrage fehlgeschlagen";
            break;
        case FailureStage::BeforeHead:
            if (curlCode == CURLE_URL_MALFORMAT) return kInvalidUrl;
            if (curlCode == CURLE_COULDNT_RESOLVE_HOST) message = "Server nicht erreichbar";
            break;
        case FailureStage::AfterHead:
            message = "Verbindung abgebrochen";
            break;
    }
    return formatText("{} (curl-Fehler {})", message, curlCode);
}

}  // namespace http
