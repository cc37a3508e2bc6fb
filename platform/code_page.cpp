#include "platform/code_page.h"

#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include <iconv.h>

namespace korvex::platform {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD
constexpr char32_t kReplacement = 0xFFFD;

struct CodePageName {
    unsigned codePage;
    const char* iconvName;
};

// glibc iconv names of the Windows code pages the program meets.
constexpr std::array kCodePageNames{
    CodePageName{874, "CP874"},           CodePageName{932, "CP932"},
    CodePageName{936, "CP936"},           CodePageName{949, "CP949"},
    CodePageName{950, "CP950"},           CodePageName{1250, "CP1250"},
    CodePageName{1251, "CP1251"},         CodePageName{1252, "CP1252"},
    CodePageName{1253, "CP1253"},         CodePageName{1254, "CP1254"},
    CodePageName{1255, "CP1255"},         CodePageName{1256, "CP1256"},
    CodePageName{1257, "CP1257"},         CodePageName{1258, "CP1258"},
    CodePageName{kCodePageUtf8, "UTF-8"},
};

const char* IconvName(unsigned codePage)
{
    for (const CodePageName& entry : kCodePageNames) {
        if (entry.codePage == codePage) {
            return entry.iconvName;
        }
    }
    return nullptr;
}

// Owns one iconv conversion descriptor.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (IsOpen()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `input` as it can, appending to `output`. Returns 0 when all input
    // was consumed, else the errno that stopped it (EILSEQ or EINVAL); `input` is advanced
    // past what was converted. Call Finish after the last input.
    int Convert(std::string_view& input, std::string& output)
    {
        std::array<char, 4096> buffer;
        while (!input.empty()) {
            char* in = const_cast<char*>(input.data());
            std::size_t inLeft = input.size();
            char* out = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            output.append(buffer.data(), buffer.size() - outLeft);
            input.remove_prefix(input.size() - inLeft);
            if (error != 0 && error != E2BIG) {
                Finish(output);
                return error;
            }
        }
        return 0;
    }

    // Writes out what a stateful converter still holds (1258 keeps a letter back until it
    // knows whether a combining accent follows) and resets it.
    void Finish(std::string& output)
    {
        std::array<char, 64> buffer;
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        iconv(cd_, nullptr, nullptr, &out, &outLeft);
        output.append(buffer.data(), buffer.size() - outLeft);
    }

private:
    iconv_t cd_;
};

// One decoded UTF-8 sequence: the code point, or nothing when the bytes at the start are
// not a valid sequence (overlong forms, surrogates and values above U+10FFFF included).
struct Utf8Sequence {
    std::optional<char32_t> codePoint;
    std::size_t length = 1; // bytes consumed; 1 for an invalid byte
};

Utf8Sequence DecodeUtf8(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {value, length};
}

void AppendUtf8(char32_t codePoint, std::string& out)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Calls `visit` with each code point of the UTF-8 text, or nothing for each invalid byte.
template <typename Visitor> void ForEachCodePoint(std::string_view text, Visitor visit)
{
    while (!text.empty()) {
        const Utf8Sequence sequence = DecodeUtf8(text);
        visit(sequence.codePoint);
        text.remove_prefix(sequence.length);
    }
}

std::string CleanUtf8(std::string_view text, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](std::optional<char32_t> codePoint) {
        if (codePoint) {
            AppendUtf8(*codePoint, out);
        } else {
            out += replacement;
        }
    });
    return out;
}

// A converter between UTF-8 and the code page, in the given direction; an unsupported code
// page stands for 1252. Nothing when iconv has no converters at all.
std::unique_ptr<Converter> OpenConverter(unsigned codePage, bool toUtf8)
{
    for (const char* name : {IconvName(codePage), IconvName(kCodePageWestern)}) {
        if (name == nullptr) {
            continue;
        }
        auto converter = toUtf8 ? std::make_unique<Converter>("UTF-8", name)
                                : std::make_unique<Converter>(name, "UTF-8");
        if (converter->IsOpen()) {
            return converter;
        }
    }
    return nullptr;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool IsSupportedCodePage(unsigned codePage)
{
    const char* name = IconvName(codePage);
    if (name == nullptr) {
        return false;
    }
    return Converter("UTF-8", name).IsOpen() && Converter(name, "UTF-8").IsOpen();
}

std::string ToUtf8(std::string_view bytes, unsigned codePage)
{
    if (codePage == kCodePageUtf8) {
        return CleanUtf8(bytes, kReplacementUtf8);
    }
    const auto converter = OpenConverter(codePage, true);
    if (converter == nullptr) {
        return CleanUtf8(bytes, kReplacementUtf8);
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    // An undecodable byte becomes U+FFFD and conversion resumes at the next byte, so that the
    // rest of the text survives; a lead byte cut off by the end of the text is undecodable too.
    while (converter->Convert(bytes, out) != 0) {
        out += kReplacementUtf8;
        bytes.remove_prefix(1);
    }
    converter->Finish(out);
    return out;
}

std::string FromUtf8(std::string_view text, unsigned codePage)
{
    if (codePage == kCodePageUtf8) {
        return CleanUtf8(text, "?");
    }
    const auto converter = OpenConverter(codePage, false);
    if (converter == nullptr) {
        return CleanUtf8(text, "?");
    }
    std::string out;
    out.reserve(text.size());
    // iconv stops at a character the code page lacks and at invalid UTF-8 alike: either way
    // one '?' stands for the whole sequence (or the single invalid byte).
    while (converter->Convert(text, out) != 0) {
        out += '?';
        text.remove_prefix(DecodeUtf8(text).length);
    }
    converter->Finish(out);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](std::optional<char32_t> codePoint) {
        const char32_t value = codePoint.value_or(kReplacement);
        if (value >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
            ++i;
        } else if (high || low) {
            AppendUtf8(kReplacement, out);
        } else {
            AppendUtf8(unit, out);
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t length = 0;
    ForEachCodePoint(text, [&](std::optional<char32_t> codePoint) {
        length += codePoint && *codePoint >= 0x10000 ? 2 : 1;
    });
    return length;
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = UpperAscii(c);
    }
    return out;
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace korvex::platform
