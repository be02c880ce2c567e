// The two source rewriters of the OpenGL 4.1 path: single left-to-right scans, no regular expressions.
#include "render/ShaderLayout.h"

#include <climits>

namespace {

bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Looks only to the left of `i`; callers that need a whole word check the right side themselves.
bool wordStartsAt(std::string_view s, size_t i) {
    return i == 0 || !isIdentChar(s[i - 1]);
}

size_t skipSpace(std::string_view s, size_t i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

size_t identifierEnd(std::string_view s, size_t i) {
    while (i < s.size() && isIdentChar(s[i])) ++i;
    return i;
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Optional "-" and decimal digits, stopping at the first non-digit; -1 without digits or on overflow.
int32_t parseQualifierValue(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Stops once the magnitude passes 2^31, so a long digit run cannot overflow; 2^31 itself
        // passes for "-2147483648" and is rejected below when positive. "12u" gives 12, "-" gives
        // -1.
        if (value > int64_t(INT32_MAX) + 1) return -1;
    }
    if (digits == 0) return -1;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return -1;
    return int32_t(value);
}

bool isTypeQualifier(std::string_view word) {
    for (const std::string_view qualifier :
         {"coherent", "volatile", "restrict", "readonly", "writeonly", "highp", "mediump", "lowp"})
        if (word == qualifier) return true;
    return false;
}

// A recognised "layout(...) uniform" at `start`; returns false when the text there is something else.
bool rewriteUniformLayout(std::string_view s, size_t start, std::string& out, std::vector<LayoutBinding>& bindings,
                          size_t& resume) {
    constexpr std::string_view kLayout = "layout";
    // "layout" must start a word here and, below, must not run on into a longer identifier such as
    // "layouts"; whitespace may stand before "(".
    if (s.compare(start, kLayout.size(), kLayout) != 0 || !wordStartsAt(s, start)) return false;
    size_t i = start + kLayout.size();
    if (i >= s.size() || isIdentChar(s[i])) return false;
    i = skipSpace(s, i);
    if (i >= s.size() || s[i] != '(') return false;
    const size_t listBegin = i + 1;
    // The list ends at the first ")", and only a following "uniform" makes a match; "in", "out" or
    // "buffer" return false and their text is copied unchanged.
    const size_t listEnd = s.find(')', listBegin);
    if (listEnd == std::string_view::npos) return false;
    const size_t keyword = skipSpace(s, listEnd + 1);
    const size_t keywordEnd = identifierEnd(s, keyword);
    if (s.substr(keyword, keywordEnd - keyword) != "uniform") return false;

    int32_t location = -1, binding = -1;
    std::string kept;
    std::string_view list = s.substr(listBegin, listEnd - listBegin);
    size_t itemBegin = 0;
    // `<=` lets the last item through, whether after a final comma or with no comma at all; after
    // it itemBegin passes the size. Items empty after trimming, as in "a,,b", are skipped.
    while (itemBegin <= list.size()) {
        size_t comma = list.find(',', itemBegin);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view item = trim(list.substr(itemBegin, comma - itemBegin));
        itemBegin = comma + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string_view name = trim(item.substr(0, eq));
        const int32_t value = eq == std::string_view::npos ? -1 : parseQualifierValue(trim(item.substr(eq + 1)));
        if (name == "location") {
            location = value;
        } else if (name == "binding") {
            binding = value;
        } else {
            // For "std140, binding = 2" kept becomes "std140" and binding 2.
            if (!kept.empty()) kept += ", ";
            kept += item;
        }
    }

    // The declaration after "uniform": a block name followed by "{", or a type and a variable name,
    // the type perhaps behind memory or precision qualifiers ("writeonly image2D").
    size_t p = skipSpace(s, keywordEnd);
    // Skips memory and precision qualifiers: "writeonly image2D img" leaves p on "image2D". When p
    // sits on a non-identifier character the word is empty, is no qualifier, and the loop ends.
    for (size_t wordEnd = identifierEnd(s, p); isTypeQualifier(s.substr(p, wordEnd - p)); wordEnd = identifierEnd(s, p))
        p = skipSpace(s, wordEnd);
    const size_t typeEnd = identifierEnd(s, p);
    const std::string_view type = s.substr(p, typeEnd - p);
    p = skipSpace(s, typeEnd);
    LayoutBinding record;
    // A "{" after the first word marks a block named by that word, which takes the binding value.
    if (p < s.size() && s[p] == '{') {
        record = {LayoutBinding::kBlock, std::string(type), binding};
    } else {
        const size_t nameEnd = identifierEnd(s, p);
        const std::string_view variable = s.substr(p, nameEnd - p);
        // Image units are set through the same call as sampler units, so images count as samplers.
        const bool unit =
            type.find("sampler") != std::string_view::npos || type.find("image") != std::string_view::npos;
        // Samplers and images take the binding and other uniforms the location, so a sampler's
        // location or a plain uniform's binding is dropped without a record.
        record = unit ? LayoutBinding{LayoutBinding::kSampler, std::string(variable), binding}
                      : LayoutBinding{LayoutBinding::kLocation, std::string(variable), location};
    }
    // Negative or unparsed values and missing names leave no record, though the qualifiers are
    // still stripped from the text.
    if (record.value >= 0 && !record.name.empty()) bindings.push_back(std::move(record));

    // With no other qualifiers left the layout(...) disappears entirely.
    if (!kept.empty()) out += "layout(" + kept + ") ";
    // Resuming at the keyword copies "uniform" and the declaration verbatim; the text from
    // "layout" up to it is replaced by what was written above.
    resume = keyword;
    return true;
}

}  // namespace

StrippedSource stripUniformLayout(std::string_view s) {
    StrippedSource result;
    result.source.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        // Comments are copied unchanged, so a layout inside one is never rewritten; an
        // unterminated block comment runs to the end of the text.
        if (s.compare(i, 2, "//") == 0) {
            size_t end = s.find('\n', i);
            if (end == std::string_view::npos) end = s.size();
            result.source.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            end = end == std::string_view::npos ? s.size() : end + 2;
            result.source.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        size_t resume = 0;
        // The check on 'l' spares a call to the rewriter at most characters.
        if (s[i] == 'l' && rewriteUniformLayout(s, i, result.source, result.bindings, resume)) {
            i = resume;
            continue;
        }
        result.source.push_back(s[i]);
        ++i;
    }
    return result;
}

std::string toTransformFeedback(std::string_view s) {
    constexpr std::string_view kInvocation = "gl_GlobalInvocationID.x";
    constexpr std::string_view kMain = "void main(";
    constexpr std::string_view kParticles = "particles";
    std::string out;
    out.reserve(s.size() + 64);
    size_t i = 0;
    while (i < s.size()) {
        if (wordStartsAt(s, i)) {
            // The replacement keeps the unsigned type of the invocation index, so expressions
            // using it still type-check.
            if (s.compare(i, kInvocation.size(), kInvocation) == 0) {
                out += "uint(gl_VertexID)";
                i += kInvocation.size();
                continue;
            }
            // Only the exact text "void main(" matches; the body's entry point becomes simMain.
            if (s.compare(i, kMain.size(), kMain) == 0) {
                out += "void simMain(";
                i += kMain.size();
                continue;
            }
            const size_t wordEnd = i + kParticles.size();
            // The right-hand boundary check keeps names such as "particlesOut" from matching.
            if (s.compare(i, kParticles.size(), kParticles) == 0 && (wordEnd >= s.size() || !isIdentChar(s[wordEnd]))) {
                const size_t open = skipSpace(s, wordEnd);
                if (open < s.size() && s[open] == '[') {
                    // Depth counting takes the whole subscript up to the matching bracket, so
                    // particles[idx[k]] becomes particleAt(idx[k]).
                    int depth = 0;
                    size_t close = open;
                    for (; close < s.size(); ++close) {
                        if (s[close] == '[') ++depth;
                        if (s[close] == ']' && --depth == 0) break;
                    }
                    // Without a closing bracket nothing is rewritten and the text is copied as it
                    // stands.
                    if (close < s.size()) {
                        const std::string_view subscript = s.substr(open + 1, close - open - 1);
                        // "particles[ i ]" becomes gParticle, while "particles[i + 1]" becomes
                        // particleAt(i + 1).
                        if (trim(subscript) == "i") {
                            out += "gParticle";
                        } else {
                            out += "particleAt(";
                            out += subscript;
                            out += ')';
                        }
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        out.push_back(s[i]);
        ++i;
    }
    return out;
}
