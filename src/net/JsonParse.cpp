// The strict JSON parser: recursive descent over a bounded byte view, building exactly sized
// containers through reusable scratch stacks so large documents stay compact and allocate little.
#include <cmath>
#include <cstring>
#include <iterator>

#include <locale.h>
#include <stdlib.h>

#include "net/Json.h"

namespace net {
namespace {

// The root is level 0 and each container adds one for its children, so at most 65 containers can
// be open at once. This bounds the recursion, so deeply nested input fails instead of exhausting
// the stack.
constexpr int kMaxLevel = 65;  // a value at this nesting level or deeper fails the parse

// The classic locale for number conversion, created once and never changed afterwards.
locale_t classicLocale() {
    // A function-local static, so newlocale runs once on first use, with thread-safe
    // initialization by C++ rules, and the locale is kept for the life of the program.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// This only gathers the candidate run; conversion decides whether it is a number. For example
// "12-3" is collected whole and then rejected, because strtod_l stops at the second '-'.
bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; for example U+00E9 gives 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {  // lone surrogates land here as their own three bytes
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Holds the read position inside the given view plus two scratch stacks that every nesting level
// shares; one instance parses one document.
class Parser {
public:
    explicit Parser(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

    // Exactly one value, then only whitespace: "1 2" reads 1, skips the blank and fails because
    // '2' remains.
    std::optional<JsonValue> parseDocument() {
        JsonValue root;
        if (!readValue(root, 0)) return std::nullopt;
        skipWhitespace();
        if (pos_ != end_) return std::nullopt;
        return root;
    }

private:
    void skipWhitespace() {
        while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\t' || *pos_ == '\n' || *pos_ == '\r')) ++pos_;
    }

    // Checks the level before reading anything, then dispatches on the first non-blank byte. Any
    // other byte goes to readNumber, which fails on an empty run, so a stray '}' or ',' ends the
    // parse.
    bool readValue(JsonValue& out, int level) {
        if (level >= kMaxLevel) return false;
        skipWhitespace();
        if (pos_ == end_) return false;
        switch (*pos_) {
            case '{':
                return readObject(out, level);
            case '[':
                return readArray(out, level);
            case '"': {
                std::string text;
                if (!readString(text)) return false;
                out = JsonValue(std::move(text));
                return true;
            }
            case 't':
                return readWord("true", JsonValue(true), out);
            case 'f':
                return readWord("false", JsonValue(false), out);
            case 'n':
                return readWord("null", JsonValue(), out);
            default:
                return readNumber(out);
        }
    }

    // Only the word itself is compared; what follows is judged by the enclosing rule.
    bool readWord(std::string_view word, JsonValue value, JsonValue& out) {
        if (static_cast<size_t>(end_ - pos_) < word.size() || std::memcmp(pos_, word.data(), word.size()) != 0)
            return false;
        pos_ += word.size();
        out = std::move(value);
        return true;
    }

    bool readArray(JsonValue& out, int level) {
        ++pos_;  // '['
        // Entries above mark belong to this array; nested containers push above them and cut the
        // stack back to their own mark before returning.
        const size_t mark = items_.size();
        skipWhitespace();
        if (pos_ != end_ && *pos_ == ']') {
            ++pos_;
            out = JsonValue(std::vector<JsonValue>{});
            return true;
        }
        for (;;) {
            JsonValue item;  // read into a local: nested containers may grow the scratch stack
            if (!readValue(item, level + 1)) return dropFrom(items_, mark);
            items_.push_back(std::move(item));
            skipWhitespace();
            if (pos_ == end_) return dropFrom(items_, mark);
            // Consumes the separator. After a ',' the next readValue must find a value, so a
            // trailing comma as in "[1,]" fails at ']'.
            const char c = *pos_++;
            if (c == ']') break;
            if (c != ',') return dropFrom(items_, mark);
        }
        out = JsonValue(takeFrom(items_, mark));
        return true;
    }

    bool readObject(JsonValue& out, int level) {
        ++pos_;  // '{'
        const size_t mark = members_.size();
        skipWhitespace();
        if (pos_ != end_ && *pos_ == '}') {
            ++pos_;
            out = JsonValue(std::vector<JsonMember>{});
            return true;
        }
        for (;;) {
            // Each member is built locally and pushed only once its value is complete, for the
            // same reason as the local item in readArray.
            JsonMember member;
            skipWhitespace();
            // Keys must be string literals; duplicate keys are all kept in document order.
            if (pos_ == end_ || *pos_ != '"' || !readString(member.key)) return dropFrom(members_, mark);
            skipWhitespace();
            if (pos_ == end_ || *pos_ != ':') return dropFrom(members_, mark);
            ++pos_;
            if (!readValue(member.value, level + 1)) return dropFrom(members_, mark);
            members_.push_back(std::move(member));
            skipWhitespace();
            if (pos_ == end_) return dropFrom(members_, mark);
            const char c = *pos_++;
            if (c == '}') break;
            if (c != ',') return dropFrom(members_, mark);
        }
        out = JsonValue(takeFrom(members_, mark));
        return true;
    }

    // Cuts the scratch stack back to the container's mark on failure, so a failed container's
    // entries never reach an outer one. It returns false so callers can return its result
    // directly.
    template <class T>
    static bool dropFrom(std::vector<T>& scratch, size_t mark) {
        scratch.resize(mark);
        return false;
    }

    // Moves the entries above mark into a new vector built from that range, sized for exactly
    // those elements. It then drops the moved-from tail, so the stack is back at mark.
    template <class T>
    static std::vector<T> takeFrom(std::vector<T>& scratch, size_t mark) {
        std::vector<T> taken(std::make_move_iterator(scratch.begin() + static_cast<std::ptrdiff_t>(mark)),
                             std::make_move_iterator(scratch.end()));
        scratch.resize(mark);
        return taken;
    }

    // Reads four hex digits at pos_; false when fewer than four remain or one is not hex.
    bool readHex4(std::uint32_t& value) {
        // The length check comes first, so the digits are never read past end_; pos_ only advances
        // when all four are valid.
        if (end_ - pos_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(pos_[i]);
            if (digit < 0) return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        pos_ += 4;
        return true;
    }

    bool readString(std::string& out) {
        ++pos_;  // opening quote
        // Unescaped bytes are appended in runs: for a\nb the run "a" is copied at the backslash,
        // the newline is pushed, and the run "b" is copied at the closing quote.
        const char* runStart = pos_;
        for (;;) {
            while (pos_ != end_ && *pos_ != '"' && *pos_ != '\\') ++pos_;
            if (pos_ == end_) return false;  // not closed
            out.append(runStart, pos_);
            if (*pos_ == '"') {
                ++pos_;
                return true;
            }
            ++pos_;  // backslash
            // A backslash as the last byte leaves the string unclosed.
            if (pos_ == end_) return false;
            const char escape = *pos_++;
            switch (escape) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u':
                    if (!readUnicodeEscape(out)) return false;
                    break;
                default:
                    return false;
            }
            runStart = pos_;
        }
    }

    // After "\u": four digits, combined with a directly following "\uDC00".."\uDFFF" when high.
    bool readUnicodeEscape(std::string& out) {
        std::uint32_t codePoint = 0;
        if (!readHex4(codePoint)) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && end_ - pos_ >= 2 && pos_[0] == '\\' && pos_[1] == 'u') {
            pos_ += 2;
            std::uint32_t low = 0;
            if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            codePoint = 0x10000 + (codePoint - 0xD800) * 0x400 + (low - 0xDC00);
        }
        appendUtf8(out, codePoint);
        return true;
    }

    // The longest run of number characters, converted as a whole in the classic locale from a
    // NUL-terminated copy; plain integers of up to 15 digits are exact and take a short cut.
    bool readNumber(JsonValue& out) {
        const char* start = pos_;
        while (pos_ != end_ && isNumberChar(*pos_)) ++pos_;
        const size_t length = static_cast<size_t>(pos_ - start);
        if (length == 0) return false;

        const bool negative = *start == '-';
        const size_t digitCount = length - (negative ? 1 : 0);
        // Up to 15 digits stay below 2^53, so the integer converts to double exactly;
        // 999,999,999,999,999 is the largest. Any non-digit, as in "1.5", stops the digit loop
        // early and leaves the run to strtod_l.
        if (digitCount > 0 && digitCount <= 15) {
            std::uint64_t integer = 0;
            const char* p = start + (negative ? 1 : 0);
            for (; p != pos_ && *p >= '0' && *p <= '9'; ++p)
                integer = integer * 10 + static_cast<std::uint64_t>(*p - '0');
            if (p == pos_) {
                const double value = static_cast<double>(integer);
                out = JsonValue(negative ? -value : value);
                return true;
            }
        }

        // A run shorter than 64 bytes is copied to the stack with a terminator; a longer one goes
        // into a std::string, whose data() is NUL-terminated.
        char small[64];
        std::string large;
        char* copy = small;
        if (length >= sizeof small) {
            large.assign(start, length);
            copy = large.data();
        } else {
            std::memcpy(small, start, length);
            small[length] = '\0';
        }
        char* used = nullptr;
        // The classic locale keeps '.' as the decimal point, whatever locale the process has set.
        const double value = strtod_l(copy, &used, classicLocale());
        // The whole run must convert and give a finite value; "1e999" overflows to infinity and
        // fails the parse.
        if (used != copy + length || !std::isfinite(value)) return false;
        out = JsonValue(value);
        return true;
    }

    // Bounds of the view; each read checks pos_ against end_ first, so the parser stays inside the
    // text.
    const char* pos_;
    const char* end_;
    std::vector<JsonValue> items_;     // elements of the arrays being read, innermost last
    std::vector<JsonMember> members_;  // members of the objects being read, innermost last
};

}  // namespace

// A new Parser for each call, so no state carries from one document to the next.
std::optional<JsonValue> parseJson(std::string_view text) {
    return Parser(text).parseDocument();
}

}  // namespace net
